// One running copy per user: a lock file plus a local socket, both named
// after the mutex name and the user. A second copy asks the first to bring
// its main window to the front and ends; a copy whose main window has closed
// and that is only finishing its saves answers so, and the second copy waits
// for it to end and then starts in its place.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const std::string& MutexName, QObject* Parent = nullptr);
    ~TSingleInstance() override;

    // How long a second copy waits for an ending copy to end.
    static constexpr int EndingWaitMs = 60000;

    // True: this process is now the only running copy (the test and the
    // taking of the lock are one atomic step), also once a copy that was
    // ending has ended. False: another copy runs; it has been asked to bring
    // its window to the front.
    bool Start();
    // The window brought to the front when another copy starts.
    void SetWindow(QWidget* Window) { FWindow = Window; }
    // This copy's window has closed and it ends once its saves are done: a
    // copy started meanwhile waits for that instead of ending.
    void Ending() { FEnding = true; }

private:
    QString FName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    QPointer<QWidget> FWindow;
    bool FEnding = false;
};
