#include "scripted_portal.h"

#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

} // namespace

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(address(), name);
}

ScriptedPortal::ScriptedPortal(const PrivateSessionBus &privateBus, std::optional<QVariant> colorScheme)
    : ScriptedPortal(privateBus.connect(QStringLiteral("scripted-portal")), std::move(colorScheme))
{
}

ScriptedPortal::ScriptedPortal(QDBusConnection connection, std::optional<QVariant> colorScheme)
    : bus(std::move(connection)), colorScheme(std::move(colorScheme))
{
    const bool exported = bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    serving = bus.registerService(kService) && exported;
}

ScriptedPortal::~ScriptedPortal()
{
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus.name());
}

void ScriptedPortal::setColorScheme(uint value)
{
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
    ++reads;
    if (group != kAppearance || key != kColorScheme || !colorScheme) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*colorScheme)));
}
