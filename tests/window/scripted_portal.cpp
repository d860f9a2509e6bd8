/*
 * Runs a private D-Bus daemon and plays the desktop portal on it, so a test decides which color
 * scheme a client reads. PrivateSessionBus starts the daemon and keeps the address it prints;
 * ScriptedPortal connects there, takes the portal's name and answers Read from its stored value.
 * The bus has to be up first, because the portal connects in its constructor.
 */
#include "scripted_portal.h"

#include <QDBusMessage>
#include <QFile>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(folder.path())
                   .toUtf8());
    // Closing flushes the buffered text, so the daemon finds the whole configuration when it
    // starts.
    file.close();
    // With --nofork the daemon stays this QProcess's own child, which lets the destructor
    // terminate it.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--config-file=") + config});
    // The address arrives as one line on standard output, and trimmed() drops its newline. After
    // 10 seconds without output the address stays empty.
    if (daemon.waitForReadyRead(10000))
        busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    daemon.terminate();
    daemon.waitForFinished(5000);
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(busAddress, name);
}

ScriptedPortal::ScriptedPortal(const PrivateSessionBus &privateBus, std::optional<QVariant> colorScheme)
    : bus(privateBus.connect(QStringLiteral("scripted-portal"))), colorScheme(std::move(colorScheme))
{
    // The object goes up before the name, so a client that sees the name already finds the object.
    bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    bus.registerService(kService);
}

ScriptedPortal::~ScriptedPortal()
{
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus.name());
}

void ScriptedPortal::setColorScheme(uint value)
{
    // Stored before the signal goes out, so a Read prompted by it gets the new value.
    colorScheme = value;
    announce(kAppearance, kColorScheme, value);
}

void ScriptedPortal::announce(const QString &group, const QString &key, const QVariant &value)
{
    QDBusMessage changed = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    changed << group << key << QVariant::fromValue(QDBusVariant(value));
    bus.send(changed);
}

QDBusVariant ScriptedPortal::Read(const QString &group, const QString &key)
{
    // Refused requests count too.
    ++reads;
    if (group != kAppearance || key != kColorScheme || !colorScheme) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        // QtDBus ignores this return value once an error reply has been sent.
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*colorScheme)));
}
