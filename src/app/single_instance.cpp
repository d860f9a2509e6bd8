#include "single_instance.h"

#include "file_lock.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

// A hand-over is one line; anything longer is not one of ours.
constexpr qint64 kMaxMessage = LaunchActivation::kMaxLineLength;
constexpr int kWaitMs = 2000;
// A window that neither answers nor gives up its socket for this long hangs,
// and a later launch takes its place.
constexpr qint64 kUnansweredLimitMs = 10000;
// Between two tries a launch leaves the turn to a quitting window, which
// needs it for a moment to give the socket up.
constexpr unsigned long kRetryMs = 100;
const QByteArray kTaken = QByteArrayLiteral("taken\n");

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
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        {
            // Two launches at once must not both find no one and both listen,
            // and a window giving up its socket must not remove a new one.
            // A turn not had in time, or no lock file at all, is gone on without:
            // the socket alone still decides.
            const auto turn = takeFileLock(m_path + QStringLiteral(".lock"), std::chrono::milliseconds(kUnansweredLimitMs));
            const HandOver result = handOver();
            if (result == HandOver::Taken)
                return true;
            if (result == HandOver::NoOne || waited.elapsed() >= kUnansweredLimitMs) {
                // A socket file still there was left by a crash, or by a hung window.
                QLocalServer::removeServer(m_path);
                m_server.listen(m_path);
                return false;
            }
        }
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::HandOver SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kWaitMs))
        return HandOver::NoOne;
    socket.write(m_launch.toLine() + '\n');
    // Only a window that answers has taken the token: a quitting one drops
    // the call unanswered.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kWaitMs))
            return HandOver::Unanswered;
    }
    return socket.readLine(kMaxMessage) == kTaken ? HandOver::Taken : HandOver::Unanswered;
}

void SingleInstance::stopAnswering()
{
    m_answering = false;
}

void SingleInstance::giveUp()
{
    stopAnswering();
    const auto turn = takeFileLock(m_path + QStringLiteral(".lock"), std::chrono::milliseconds(kUnansweredLimitMs));
    m_server.close();
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (!m_answering) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A caller that never finishes its line is dropped after a while.
        QTimer::singleShot(kWaitMs, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!m_answering) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            const LaunchActivation launch = LaunchActivation::fromLine(socket->readLine(kMaxMessage));
            emit activationRequested(launch);
            socket->write(kTaken);
            socket->disconnectFromServer();
        });
    }
}
