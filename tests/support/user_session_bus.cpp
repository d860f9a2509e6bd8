/*
 * Starts a dbus-daemon as the test account and learns its address from what it prints. start()
 * writes the configuration, launches the daemon and blocks until a full line arrives; variable()
 * is of use only once that has succeeded.
 */
#include "user_session_bus.h"

#include "stop_process.h"

#include <QFile>

namespace {

constexpr int kStartLimitMs = 20000;

} // namespace

UserSessionBus::~UserSessionBus()
{
    stopProcess(bus);
}

std::optional<QString> UserSessionBus::start()
{
    const QString config = user.folder() + QStringLiteral("/session-bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the session bus's configuration");
    // With unix:dir the daemon picks the socket's name itself, so the address can only come from
    // its output.
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(user.runtimeDirectory())
                   .toUtf8());
    file.close();
    bus.setStandardErrorFile(QProcess::nullDevice());
    user.start(bus, {}, {QStringLiteral("dbus-daemon"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                         QStringLiteral("--config-file=") + config});
    // The limit applies to each wait, which also fails once the daemon has ended.
    while (!bus.canReadLine()) {
        if (!bus.waitForReadyRead(kStartLimitMs))
            return QStringLiteral("the session bus did not start");
    }
    address = QString::fromUtf8(bus.readLine()).trimmed();
    return std::nullopt;
}
