#include "platform/savefile.h"
#include "platform/sjis.h"

#include <QSaveFile>

std::string CannotOpenMessage(const QString& FileName)
{
    return QToSjis(QStringLiteral("ファイル \"%1\" を開けません。").arg(FileName));
}

std::string CannotCreateMessage(const QString& FileName)
{
    return QToSjis(QStringLiteral("ファイル \"%1\" を作成できません。").arg(FileName));
}

bool ReplaceFile(
    const QString& FileName, const std::string& Bytes, QString& Error, QFileDevice::Permissions Permissions)
{
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly) || (Permissions && !F.setPermissions(Permissions))) {
        Error = F.errorString();
        return false;
    }
    // The buffer is flushed here and checked: commit() flushes on closing
    // too, but a failure there would not stop the rename, and a truncated
    // file would replace the old one.
    if (F.write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size())
        || !F.flush()) {
        Error = F.errorString();
        F.cancelWriting(); // the temporary file goes with F
        return false;
    }
    if (!F.commit()) {
        Error = F.errorString();
        return false;
    }
    return true;
}
