// One running copy per user: a lock file plus a local socket, both named
// after the mutex name and the user. A second copy asks the first to bring
// its main window to the front and ends.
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

    // True: this process is now the only running copy (the test and the
    // taking of the lock are one atomic step). False: another copy runs; it
    // has been asked to bring its window to the front.
    bool Start();
    // The window brought to the front when another copy starts.
    void SetWindow(QWidget* Window) { FWindow = Window; }

private:
    QString FName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    QPointer<QWidget> FWindow;
};
