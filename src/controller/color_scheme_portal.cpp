#include "color_scheme_portal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers with the value in a variant inside a variant (portals before
// ReadOne), the signal with one variant: any depth is taken.
ColorScheme schemeOf(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<uint>())
        return ColorScheme::noPreference;
    switch (value.toUInt()) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return ColorScheme::noPreference;
    }
}

} // namespace

std::optional<QDBusConnection> desktopSessionBus()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo(runtime + QStringLiteral("/bus")).exists()))
        return std::nullopt;
    return QDBusConnection::sessionBus();
}

ColorSchemePortal::ColorSchemePortal(QDBusConnection bus, QObject *parent) : QObject(parent)
{
    // Subscribed by the portal's well-known name, so only the owner of that
    // name is heard.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));

    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *answer = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!heardChange && reply.isValid())
            take(schemeOf(QVariant::fromValue(reply.value())));
    });
}

void ColorSchemePortal::settingChanged(const QDBusMessage &change)
{
    // Taken as a whole message: a slot with D-Bus types in its signature
    // cannot be connected before QtDBus has registered them.
    const QList<QVariant> arguments = change.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != kGroup || arguments[1].toString() != kKey)
        return;
    heardChange = true;
    take(schemeOf(arguments[2]));
}

void ColorSchemePortal::take(ColorScheme scheme)
{
    if (scheme == current)
        return;
    current = scheme;
    emit schemeChanged(scheme);
}
