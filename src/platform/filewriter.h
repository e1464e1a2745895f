// Saving one file in the background.
//
// A save hands over the file's whole new contents and returns at once; a
// thread of the writer's own replaces the file with them (ReplaceFile: the
// new file synced, then its directory), one save after another, in the
// order given. A save not yet begun is replaced by a newer one, so a slow
// disk gets the newest contents next and never a backlog. A save that fails
// is tried again every RetryMs, with the newest contents, until one succeeds;
// nobody has to act for it.
//
// So no disk, however slow or full, holds back the thread that saves: only
// building the contents is its work.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TFileWriter : public QObject {
    Q_OBJECT
public:
    // How long a failed save waits before it is tried again (a newer save is
    // tried at once).
    static constexpr int RetryMs = 3000;

    explicit TFileWriter(QString FileName, QObject* Parent = nullptr);
    // Writes what has not been written yet (once more when it failed), then
    // ends the thread.
    ~TFileWriter() override;
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // Queues Bytes as the file's contents and returns the save's number
    // (from 1, ascending). Waited: the caller waits for the outcome (Wait)
    // and reports a failure itself. AsideSuffix, when given: before the file
    // is next replaced, it is kept aside whole under that suffix (KeepAside),
    // and the new file takes the old one's mode with its owner's read and
    // write; once kept aside, a retry does not keep it again.
    quint64 Save(std::string Bytes, bool Waited = false, const QString& AsideSuffix = QString());

    // Processes events until save Number has been written or has failed
    // (by its own write or by a later save's that replaced it), or until
    // TimeoutMs has passed. True when it was written; else Error holds the
    // message of the failure (Shift_JIS), a time-out's included.
    bool Wait(quint64 Number, int TimeoutMs, std::string& Error);

    // Whether every save queued has been written.
    bool Idle() const;

signals:
    // From the writer's thread, at the end of every write: the number of the
    // newest save the write carried, whether it succeeded, the message of a
    // failure (Shift_JIS; it will be tried again), and whether a caller
    // waits for one of the saves it carried.
    void Written(quint64 Number, bool Ok, const QByteArray& Message, bool Waited);

private:
    void Run();
    // One write of Bytes (keeping the file aside first when asked, and then
    // asking no more); raises EInOutError when it could not.
    void WriteOnce(const std::string& Bytes, const QString& AsideSuffix);

    const QString FFileName;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    // The save waiting to be written (FHasPending), and what it carries.
    bool FHasPending = false;
    std::string FPending;
    quint64 FPendingNumber = 0;
    bool FPendingWaited = false;
    QString FAsideSuffix; // the file is still to be kept aside
    quint64 FQueued = 0; // number of the newest save queued
    quint64 FDone = 0; // newest save whose write has ended
    bool FDoneOk = true;
    std::string FDoneError;
    bool FStop = false;
    // The writer's thread only: the mode the next file takes, once the old
    // one was kept aside (until a file has replaced it).
    QFileDevice::Permissions FMode;
    std::thread FThread;
};
