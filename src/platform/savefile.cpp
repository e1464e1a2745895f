#include "platform/savefile.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex HookMutex;
TSyncHook SyncHook;

// What the test seam says before a sync; empty when there is none.
QString BeforeSync(const QString& FileName, TSyncStage Stage)
{
    TSyncHook Hook;
    {
        const std::lock_guard<std::mutex> Lock(HookMutex);
        Hook = SyncHook;
    }
    return Hook ? Hook(FileName, Stage) : QString();
}

// Makes the directory entries of the file's directory durable (a rename or
// a new link in it). Best effort: a file system that cannot sync a
// directory has nothing more to offer, and the file is in place already.
void SyncDirectoryOf(const QString& FileName)
{
    BeforeSync(FileName, TSyncStage::Directory);
    const QByteArray Dir = QFile::encodeName(QFileInfo(FileName).absolutePath());
    const int Fd = ::open(Dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return;
    ::fsync(Fd);
    ::close(Fd);
}

// Whether this process is refused a read of the file (its mode, another
// user's file), as opposed to any other failure.
bool Unreadable(const QByteArray& FileName)
{
    const int Fd = ::open(FileName.constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return errno == EACCES;
    ::close(Fd);
    return false;
}

} // namespace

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
    // commit() syncs the new file's bytes before it renames the file into
    // place; the directory is synced here, so the rename is kept too.
    if (const QString Reason = BeforeSync(FileName, TSyncStage::File); !Reason.isEmpty()) {
        F.cancelWriting();
        Fail(Reason);
    }
    if (!F.commit())
        Fail(F.errorString());
    SyncDirectoryOf(FileName);
}

void SetSyncHook(TSyncHook Hook)
{
    const std::lock_guard<std::mutex> Lock(HookMutex);
    SyncHook = std::move(Hook);
}

QString KeepAside(const QString& FileName, const QString& Suffix)
{
    if (!QFileInfo::exists(FileName))
        return QString();
    const QByteArray From = QFile::encodeName(FileName);
    for (int N = 0;; ++N) {
        const QString Aside
            = FileName + Suffix + (N == 0 ? QString() : QStringLiteral(".") + QString::number(N));
        if (QFileInfo::exists(Aside))
            continue;
        // The test seam may refuse the link and the copy, as a full disk does.
        QString Reason = BeforeSync(FileName, TSyncStage::Aside);
        if (Reason.isEmpty()) {
            // A second name of the same file: it appears at once and whole,
            // and needs no read of the file (one that could not be read at
            // start).
            if (::link(From.constData(), QFile::encodeName(Aside).constData()) == 0) {
                SyncDirectoryOf(Aside);
                return Aside;
            }
            if (errno == EEXIST)
                continue;
            // No hard link (a file system without them, or a file of another
            // user): a copy, which QFile writes and syncs before it gives it
            // the free name (and never over an existing file).
            QFile Source(FileName);
            if (Source.copy(Aside)) {
                SyncDirectoryOf(Aside);
                return Aside;
            }
            if (QFileInfo::exists(Aside))
                continue;
            Reason = Source.errorString();
        }
        // Nor a copy. On a full disk (no room, no inodes, a quota) the save
        // fails with the file in place, and is tried again. Only a file this
        // process may not read (another user's: the kernel links it only for
        // whoever may read and write it) can never be copied, so no save
        // could replace it: that one is moved aside itself, and its name
        // stays empty until the new file is written.
        if (!Unreadable(From))
            throw EInOutError(CannotCreateMessage(Aside, Reason));
        if (QFile(FileName).rename(Aside)) {
            SyncDirectoryOf(Aside);
            return Aside;
        }
        if (QFileInfo::exists(Aside))
            continue;
        throw EInOutError(CannotCreateMessage(Aside, Reason));
    }
}
