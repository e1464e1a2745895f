#include "platform/inifiles.h"
#include "platform/savefile.h"

#include "platform/sjis.h"
#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Text of a profile file: Shift_JIS bytes, lines kept as read.

char AsciiUpper(char C)
{
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

// Names compare without regard to ASCII case; the two bytes of a double-byte
// character compare as they are, so a trail byte is never folded.
bool SameName(const std::string& A, const std::string& B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        if (IsLeadByte(static_cast<unsigned char>(A[I])) && I + 1 < A.size()) {
            if (A[I] != B[I] || A[I + 1] != B[I + 1])
                return false;
            ++I;
        } else if (AsciiUpper(A[I]) != AsciiUpper(B[I])) {
            return false;
        }
    }
    return true;
}

bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f';
}

std::string TrimBlanks(const std::string& S)
{
    std::size_t First = 0;
    std::size_t Last = S.size();
    while (First < Last && IsBlank(S[First]))
        ++First;
    while (Last > First && IsBlank(S[Last - 1]))
        --Last;
    return S.substr(First, Last - First);
}

// A line of the file without its line end, and what it holds.
struct TLine {
    std::string Text;
    enum { Other, Section, Key } Kind = Other;
    std::string Name; // section or key name, trimmed
    std::string Value; // raw text after the first '=', for keys
};

TLine ParseLine(std::string Text)
{
    TLine L;
    L.Text = std::move(Text);
    const std::string T = TrimBlanks(L.Text);
    if (T.empty() || T[0] == ';')
        return L;
    if (T[0] == '[') {
        const std::size_t Close = T.find(']');
        L.Kind = TLine::Section;
        L.Name = TrimBlanks(T.substr(1, Close == std::string::npos ? std::string::npos : Close - 1));
        return L;
    }
    const std::size_t Eq = T.find('=');
    L.Kind = TLine::Key;
    if (Eq == std::string::npos) {
        L.Name = T;
    } else {
        L.Name = TrimBlanks(T.substr(0, Eq));
        L.Value = T.substr(Eq + 1);
    }
    return L;
}

QString FilePath(const std::string& FileName)
{
    // The tool names its files the Windows way (".\env.ini"); the separator
    // is turned after decoding, where no double-byte trail byte can be taken
    // for it.
    QString Path = SjisToQ(FileName);
    Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Path;
}

struct TProfile {
    std::vector<TLine> Lines;
    std::string LineEnd = "\r\n"; // a new file is written with CR LF
    bool EndsWithLineEnd = true;

    // A missing or unreadable file reads as empty, as the profile functions
    // do. False when the file exists but could not be read whole (Reason
    // says why): a write must not replace what it could not read.
    bool Load(const QString& Path, QString* Reason = nullptr)
    {
        QFile F(Path);
        if (!F.exists())
            return true;
        if (!F.open(QIODevice::ReadOnly)) {
            if (Reason)
                *Reason = F.errorString();
            return false;
        }
        const QByteArray Data = F.readAll();
        if (F.error() != QFileDevice::NoError) {
            if (Reason)
                *Reason = F.errorString();
            return false;
        }
        const std::string S(Data.constData(), static_cast<std::size_t>(Data.size()));
        if (S.empty())
            return true;
        const std::size_t FirstLf = S.find('\n');
        if (FirstLf != std::string::npos && (FirstLf == 0 || S[FirstLf - 1] != '\r'))
            LineEnd = "\n";
        std::size_t Start = 0;
        while (Start < S.size()) {
            std::size_t End = S.find('\n', Start);
            const bool HasEnd = End != std::string::npos;
            if (!HasEnd)
                End = S.size();
            std::string Text = S.substr(Start, End - Start);
            if (!Text.empty() && Text.back() == '\r')
                Text.pop_back();
            Lines.push_back(ParseLine(std::move(Text)));
            EndsWithLineEnd = HasEnd;
            Start = End + 1;
        }
        return true;
    }

    // Index of the first section header of that name, or -1.
    int FindSection(const std::string& Section) const
    {
        for (std::size_t I = 0; I < Lines.size(); ++I)
            if (Lines[I].Kind == TLine::Section && SameName(Lines[I].Name, Section))
                return static_cast<int>(I);
        return -1;
    }

    // One past the last line of the section whose header is at Header.
    std::size_t SectionEnd(int Header) const
    {
        std::size_t I = static_cast<std::size_t>(Header) + 1;
        while (I < Lines.size() && Lines[I].Kind != TLine::Section)
            ++I;
        return I;
    }

    // Index of the first key of that name in the section, or -1.
    int FindKey(int Header, const std::string& Ident) const
    {
        const std::size_t End = SectionEnd(Header);
        for (std::size_t I = static_cast<std::size_t>(Header) + 1; I < End; ++I)
            if (Lines[I].Kind == TLine::Key && SameName(Lines[I].Name, Ident))
                return static_cast<int>(I);
        return -1;
    }

    std::string Text() const
    {
        std::string S;
        for (std::size_t I = 0; I < Lines.size(); ++I) {
            S += Lines[I].Text;
            if (I + 1 < Lines.size() || EndsWithLineEnd)
                S += LineEnd;
        }
        return S;
    }
};

// The value as the profile functions give it: blanks dropped at both ends,
// then one pair of enclosing quotes ('...' or "...").
std::string ProfileValue(const std::string& Raw)
{
    std::string V = TrimBlanks(Raw);
    if (V.size() >= 2 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
        V = V.substr(1, V.size() - 2);
    return V;
}

[[noreturn]] void RaiseWriteError(const std::string& FileName, const QString& Reason)
{
    throw EInOutError("Unable to write to " + FileName + ": " + QToSjis(Reason));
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
    TProfile P;
    P.Load(FilePath(FFileName));
    const int Header = P.FindSection(Section);
    if (Header < 0)
        return Default;
    const int Key = P.FindKey(Header, Ident);
    if (Key < 0)
        return Default;
    return ProfileValue(P.Lines[static_cast<std::size_t>(Key)].Value);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const QString Path = FilePath(FFileName);
    TProfile P;
    QString ReadError;
    if (!P.Load(Path, &ReadError))
        RaiseWriteError(FFileName, ReadError);

    const int Header = P.FindSection(Section);
    if (Header < 0) {
        // A new section goes at the end, set off by an empty line.
        if (!P.Lines.empty() && !TrimBlanks(P.Lines.back().Text).empty())
            P.Lines.push_back(ParseLine(""));
        P.Lines.push_back(ParseLine("[" + Section + "]"));
        P.Lines.push_back(ParseLine(Ident + "=" + Value));
        P.EndsWithLineEnd = true;
    } else if (const int Key = P.FindKey(Header, Ident); Key >= 0) {
        TLine& L = P.Lines[static_cast<std::size_t>(Key)];
        L = ParseLine(L.Name + "=" + Value);
    } else {
        // A new key follows the section's last non-empty line.
        std::size_t At = P.SectionEnd(Header);
        while (At > static_cast<std::size_t>(Header) + 1 && TrimBlanks(P.Lines[At - 1].Text).empty())
            --At;
        P.Lines.insert(P.Lines.begin() + static_cast<std::ptrdiff_t>(At), ParseLine(Ident + "=" + Value));
        if (At == P.Lines.size() - 1)
            P.EndsWithLineEnd = true;
    }

    // The new text goes to a temporary file beside the old one, which it
    // replaces only once it is whole.
    QString Reason;
    if (!ReplaceFile(Path, P.Text(), Reason))
        RaiseWriteError(FFileName, Reason);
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
