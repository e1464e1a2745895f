#include "platform/savefile.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"

#include <QSaveFile>

std::string CannotOpenMessage(const QString& FileName)
{
    return QToSjis(QStringLiteral("ファイル \"%1\" を開けません。").arg(FileName));
}

std::string CannotCreateMessage(const QString& FileName, const QString& Reason)
{
    return QToSjis(QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(FileName, Reason));
}

void ReplaceFile(const QString& FileName, const std::string& Bytes, QFileDevice::Permissions Permissions)
{
    QSaveFile F(FileName);
    const auto Fail
        = [&FileName](const QString& Reason) { throw EInOutError(CannotCreateMessage(FileName, Reason)); };
    if (!F.open(QIODevice::WriteOnly) || (Permissions && !F.setPermissions(Permissions)))
        Fail(F.errorString());
    // The buffer is flushed here and checked: commit() flushes on closing
    // too, but a failure there would not stop the rename, and a truncated
    // file would replace the old one.
    if (F.write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size())
        || !F.flush()) {
        const QString Reason = F.errorString();
        F.cancelWriting(); // the temporary file goes with F
        Fail(Reason);
    }
    if (!F.commit())
        Fail(F.errorString());
}
