/*
 * Probes the loopback port at two depths: a bare TCP connect, and an HTTP GET whose body must pass
 * desktopIntake and desktopParse. documentWithin repeats the GET until status and body both hold.
 * getDesktop waits in a local event loop, so a QCoreApplication must exist.
 */
#include "connector_probe.h"

#include "desktop_state.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr quint16 kPort = 8093;

} // namespace

bool somethingListens()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

DesktopReply getDesktop()
{
    QNetworkAccessManager manager;
    // Goes straight to the loopback address, whatever proxy the application has set.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/connector/desktop").arg(kPort)));
    request.setTransferTimeout(3000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer the attribute is an invalid QVariant, whose toInt() gives 0.
    DesktopReply result {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return result;
}

bool validDocument(const QByteArray &body)
{
    // One buffer shared by all calls, so they must not overlap on different threads.
    static DesktopBuffer buffer;
    DesktopState state;
    return desktopIntake(std::span<const char>(body.constData(), static_cast<size_t>(body.size())), buffer)
        && desktopParse(buffer.data(), state) && state.format == "zorva-connector-desktop/2";
}

bool documentWithin(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const DesktopReply reply = getDesktop();
        if (reply.status == 200 && validDocument(reply.body))
            return true;
        // Checked after the attempt, so even a limit of zero gets one GET.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(100);
    }
}
