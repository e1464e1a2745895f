#include "platform/inifiles.h"
#include "platform/profile.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QString FilePath(const std::string& FileName)
{
    // The tool names its files the Windows way (".\env.ini"); the separator
    // is turned after decoding, where no double-byte trail byte can be taken
    // for it.
    QString Path = SjisToQ(FileName);
    Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Path;
}

// The file's bytes; a missing file reads as empty, as the profile
// functions do. False when the file exists but could not be read whole
// (Reason says why): a write must not replace what it could not read.
bool Load(const QString& Path, std::string& Bytes, QString* Reason = nullptr)
{
    Bytes.clear();
    QFile F(Path);
    if (!F.exists())
        return true;
    if (F.open(QIODevice::ReadOnly)) {
        const QByteArray Data = F.readAll();
        if (F.error() == QFileDevice::NoError) {
            Bytes.assign(Data.constData(), static_cast<std::size_t>(Data.size()));
            return true;
        }
    }
    if (Reason)
        *Reason = F.errorString();
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(std::string FileName)
    : FFileName(std::move(FileName))
{
}

std::string TIniFile::ReadString(
    const std::string& Section, const std::string& Ident, const std::string& Default) const
{
    std::string Bytes;
    Load(FilePath(FFileName), Bytes); // an unreadable file reads as empty
    return TProfile(Bytes).ReadString(Section, Ident, Default);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const QString Path = FilePath(FFileName);
    std::string Bytes;
    QString ReadError;
    if (!Load(Path, Bytes, &ReadError))
        throw EInOutError(CannotCreateMessage(Path, ReadError));
    TProfile P(Bytes);
    P.WriteString(Section, Ident, Value);
    // The new text goes to a temporary file beside the old one, which it
    // replaces only once it is whole.
    ReplaceFile(Path, P.Text());
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, std::to_string(Value));
}

// ---------------------------------------------------------------------------
// TRegIniFile

namespace {

// "Software\<organisation>\<application>[\<more>]": the organisation and the
// application name QSettings is made with, and any further levels as a group.
void SplitKeyPath(const std::string& KeyPath, QString& Organisation, QString& Application, QString& Group)
{
    QStringList Parts = SjisToQ(KeyPath).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!Parts.isEmpty() && Parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        Parts.removeFirst();
    Organisation = Parts.isEmpty() ? QString() : Parts.takeFirst();
    Application = Parts.isEmpty() ? QString() : Parts.takeFirst();
    Group = Parts.join(QLatin1Char('/'));
}

} // namespace

TRegIniFile::TRegIniFile(const std::string& KeyPath)
    : FSettings(nullptr)
{
    QString Organisation, Application, Group;
    SplitKeyPath(KeyPath, Organisation, Application, Group);
    FSettings = new QSettings(Organisation, Application);
    if (!Group.isEmpty())
        FSettings->beginGroup(Group);

    // Opening creates the key: the store exists afterwards, also when
    // nothing is ever written to it.
    const QString Path = FSettings->fileName();
    if (!QFileInfo::exists(Path)) {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        QFile F(Path);
        if (F.open(QIODevice::WriteOnly))
            F.close();
    }
}

TRegIniFile::~TRegIniFile()
{
    delete FSettings;
}

std::string TRegIniFile::ReadString(
    const std::string& Section, const std::string& Ident, const std::string& Default) const
{
    const QString Key = SjisToQ(Section) + QLatin1Char('/') + SjisToQ(Ident);
    if (!FSettings->contains(Key))
        return Default;
    return QToSjis(FSettings->value(Key).toString());
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    FSettings->setValue(SjisToQ(Section) + QLatin1Char('/') + SjisToQ(Ident), SjisToQ(Value));
    FSettings->sync();
    if (FSettings->status() != QSettings::NoError)
        throw EInOutError("Unable to write to " + QToSjis(FSettings->fileName()));
}
