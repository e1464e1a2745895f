#include "platform/instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
const QByteArray RaisedAnswer = "R";
const QByteArray EndingAnswer = "E";

// The per-user directory of the lock file and the socket: the user's
// runtime directory (private to the user), else the temporary directory.
QString Directory()
{
    const QString Runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return Runtime.isEmpty() ? QDir::tempPath() : Runtime;
}

QString UserId()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}
} // namespace

TSingleInstance::TSingleInstance(const std::string& MutexName, QObject* Parent)
    : QObject(Parent)
    , FName(Directory() + QLatin1Char('/') + QString::fromStdString(MutexName) + QLatin1Char('-') + UserId())
{
}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close();
}

bool TSingleInstance::Start()
{
    FLock = std::make_unique<QLockFile>(FName + QStringLiteral(".lock"));
    // Only a lock whose process has gone (a crash) is stale; a running copy
    // keeps its lock however long it runs.
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        // Another copy runs: the connection asks it to bring its window to
        // the front, and it answers whether it is ending instead. When it
        // cannot be reached this copy ends all the same; one that is ending
        // is waited for.
        QLocalSocket Socket;
        Socket.connectToServer(FName + QStringLiteral(".sock"));
        bool Ending = false;
        if (Socket.waitForConnected(2000)) {
            // The answer may have come, and the connection closed, already.
            if (Socket.bytesAvailable() == 0)
                Socket.waitForReadyRead(2000);
            Ending = Socket.read(1) == EndingAnswer;
            Socket.disconnectFromServer();
        }
        if (!Ending || !FLock->tryLock(EndingWaitMs)) {
            FLock.reset();
            return false;
        }
    }

    // This copy is the only one. A socket left by a crashed copy is removed
    // first; holding the lock, no running copy can own it.
    const QString SocketName = FName + QStringLiteral(".sock");
    QLocalServer::removeServer(SocketName);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        // The connection itself is the request; nothing is read from it. The
        // answer says whether this copy is ending.
        while (QLocalSocket* Peer = FServer->nextPendingConnection()) {
            Peer->write(FEnding ? EndingAnswer : RaisedAnswer);
            Peer->flush();
            Peer->disconnectFromServer();
            Peer->deleteLater();
        }
        // Brought to the front only: a minimised window stays minimised.
        if (FWindow && !FEnding) {
            FWindow->raise();
            FWindow->activateWindow();
        }
    });
    FServer->listen(SocketName);
    return true;
}
