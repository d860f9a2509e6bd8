#include "private_bus.h"

#include "stop_process.h"

#include <QFile>

namespace {

constexpr int kStartLimitMs = 20000;

} // namespace

PrivateBus::~PrivateBus()
{
    stopProcess(daemon);
}

QString PrivateBus::configuration() const
{
    const QString folder = account ? account->folder() : ownFolder.path();
    if (type == Type::System) {
        return QStringLiteral("<busconfig><type>system</type><listen>unix:path=%1/system-bus</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                              "<allow own=\"*\"/></policy>"
                              "</busconfig>")
            .arg(folder);
    }
    // An account's session bus listens in its runtime folder, as a login's does.
    return QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
        .arg(account ? account->runtimeDirectory() : folder);
}

std::optional<QString> PrivateBus::start()
{
    const QString name = type == Type::System ? QStringLiteral("system") : QStringLiteral("session");
    const QString config = (account ? account->folder() : ownFolder.path()) + u'/' + name + QStringLiteral("-bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration().toUtf8()) < 0)
        return QStringLiteral("cannot write the %1 bus's configuration").arg(name);
    file.close();
    daemon.setStandardErrorFile(QProcess::nullDevice());
    const QStringList command {QStringLiteral("dbus-daemon"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--config-file=") + config};
    if (account)
        account->start(daemon, {}, command);
    else
        daemon.start(command.first(), command.mid(1));
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(kStartLimitMs))
            return QStringLiteral("the %1 bus did not start").arg(name);
    }
    busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    return std::nullopt;
}

QString PrivateBus::variable() const
{
    return (type == Type::System ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") : QStringLiteral("DBUS_SESSION_BUS_ADDRESS="))
        + busAddress;
}
