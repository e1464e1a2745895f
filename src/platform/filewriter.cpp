#include "platform/filewriter.h"

#include "platform/savefile.h"
#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <exception>

TFileWriter::TFileWriter(QString FileName, QObject* Parent)
    : QObject(Parent)
    , FFileName(std::move(FileName))
    , FThread([this] { Run(); })
{
}

TFileWriter::~TFileWriter()
{
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

quint64 TFileWriter::Save(std::string Bytes, bool Waited, const QString& AsideSuffix)
{
    quint64 Number;
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        Number = ++FQueued;
        FPending = std::move(Bytes);
        FPendingNumber = Number;
        // A save it replaces hands on its caller's wait.
        FPendingWaited = FPendingWaited || Waited;
        FHasPending = true;
        if (!AsideSuffix.isEmpty())
            FAsideSuffix = AsideSuffix;
    }
    FWake.notify_all();
    return Number;
}

bool TFileWriter::Idle() const
{
    const std::lock_guard<std::mutex> Lock(FMutex);
    return FDone == FQueued && FDoneOk;
}

bool TFileWriter::Wait(quint64 Number, int TimeoutMs, std::string& Error)
{
    const auto Ended = [this, Number, &Error](bool& Ok) {
        const std::lock_guard<std::mutex> Lock(FMutex);
        if (FDone < Number)
            return false;
        Ok = FDoneOk;
        if (!Ok)
            Error = FDoneError;
        return true;
    };
    // Events are processed here, not in an event loop of its own: a new
    // loop would drop a quit already posted, and an application that is
    // ending ends every loop at once, which must not cut this wait short.
    // Each write's end and the time limit wake it; the writer's signal is
    // connected before the first look, so no write ends unseen between the two.
    QObject Waker;
    connect(this, &TFileWriter::Written, &Waker, [] {});
    bool TimedOut = false;
    QTimer Limit;
    Limit.setSingleShot(true);
    Limit.setTimerType(Qt::PreciseTimer); // not before its time
    connect(&Limit, &QTimer::timeout, &Waker, [&TimedOut] { TimedOut = true; });
    Limit.start(TimeoutMs);
    bool Ok = false;
    while (!Ended(Ok)) {
        if (TimedOut) {
            Error = CannotCreateMessage(FFileName,
                QStringLiteral("The save did not end within %1 s; it goes on in the background.")
                    .arg(TimeoutMs / 1000));
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return Ok;
}

void TFileWriter::Run()
{
    std::unique_lock<std::mutex> Lock(FMutex);
    quint64 Failed = 0; // the save whose write failed last; 0: none
    for (;;) {
        FWake.wait(Lock, [this] { return FHasPending || FStop; });
        if (!FHasPending)
            return; // nothing left to write
        if (Failed != 0) {
            // A failed save is tried again after a pause, or at once with a
            // newer one (or when the writer goes).
            FWake.wait_for(Lock, std::chrono::milliseconds(RetryMs),
                [this, Failed] { return FStop || FPendingNumber != Failed; });
        }
        std::string Bytes = std::move(FPending);
        const quint64 Number = FPendingNumber;
        const bool Waited = FPendingWaited;
        const QString AsideSuffix = FAsideSuffix;
        const bool Last = FStop;
        FHasPending = false;
        FPendingWaited = false;
        Lock.unlock();

        bool Ok = true;
        std::string Error;
        try {
            WriteOnce(Bytes, AsideSuffix);
        } catch (const std::exception& E) {
            Ok = false;
            Error = E.what();
        }

        Lock.lock();
        FDone = Number;
        FDoneOk = Ok;
        FDoneError = Error;
        // Recorded now: a save queued once the lock is let go is a newer one.
        Failed = Ok ? 0 : Number;
        if (!Ok && !FHasPending) {
            // Tried again with these contents, unless newer ones came.
            FPending = std::move(Bytes);
            FPendingNumber = Number;
            FHasPending = true;
        }
        Lock.unlock();
        emit Written(Number, Ok, QByteArray::fromStdString(Error), Waited);
        Lock.lock();
        if (!Ok && Last)
            return; // the writer goes: its last try is over
    }
}

void TFileWriter::WriteOnce(const std::string& Bytes, const QString& AsideSuffix)
{
    // A file that could only be moved aside (one this process may not read)
    // is moved back when the new one cannot be written, so the list file is
    // missing only while its replacement is being written.
    QString Moved;
    if (!AsideSuffix.isEmpty()) {
        const QFileDevice::Permissions Old = QFile::permissions(FFileName);
        if (const QString Aside = KeepAside(FFileName, AsideSuffix); !Aside.isEmpty()) {
            // The new file takes the old one's mode, but one that could not
            // be read must not be followed by another. (The "User" flags say
            // what this process may do, not the file's mode.)
            const QFileDevice::Permissions Mode
                = Old & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
            FMode = Mode | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            if (!QFileInfo::exists(FFileName))
                Moved = Aside;
        }
        const std::lock_guard<std::mutex> Lock(FMutex);
        if (FAsideSuffix == AsideSuffix)
            FAsideSuffix.clear();
    }
    try {
        ReplaceFile(FFileName, Bytes, FMode);
    } catch (const EInOutError&) {
        if (!Moved.isEmpty() && QFile::rename(Moved, FFileName)) {
            // Back in place: the next try keeps it aside again.
            const std::lock_guard<std::mutex> Lock(FMutex);
            if (FAsideSuffix.isEmpty())
                FAsideSuffix = AsideSuffix;
        }
        throw;
    }
    FMode = {};
}
