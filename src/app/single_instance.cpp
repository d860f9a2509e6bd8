#include "single_instance.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {

// A token is a short line; anything longer is not one of ours.
constexpr qint64 kMaxMessage = 4096;
constexpr int kWaitMs = 2000;

} // namespace

SingleInstance::SingleInstance(QString socketPath, LaunchActivation launch)
    : m_path(std::move(socketPath))
    , m_launch(std::move(launch))
{
    // The runtime folder is the user's alone already; the socket is too.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::userSocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/zorva-connector-%1.socket").arg(::getuid());
}

bool SingleInstance::handedOver()
{
    // Two launches at once must not both find no one and both listen.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.lock();
    if (handOver())
        return true;
    // Nobody answered, so a socket file still there was left by a crash.
    QLocalServer::removeServer(m_path);
    m_server.listen(m_path);
    return false;
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(m_launch.toLine() + '\n');
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWaitMs);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // A caller that never finishes its line is dropped after a while.
        QTimer::singleShot(kWaitMs, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            const LaunchActivation launch = LaunchActivation::fromLine(socket->readLine(kMaxMessage));
            socket->disconnectFromServer();
            emit activationRequested(launch);
        });
    }
}
