#pragma once

#include "connector_palette.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusMessage;

// The session bus the desktop has set up (its address in the environment, or
// the user manager's socket in the runtime folder), if there is one. Never
// one of our own: asked without either, libdbus launches a bus daemon for the
// X display (dbus-launch --autolaunch) that outlives the program.
std::optional<QDBusConnection> desktopSessionBus();

// The desktop's light or dark preference, as the desktop portal tells it:
// org.freedesktop.appearance color-scheme of org.freedesktop.portal.Settings
// (1 dark, 2 light, 0 or anything else no preference). Read once, without
// waiting for the answer, then followed through SettingChanged. Without a
// portal, or on a bus that cannot be reached, there is no preference.
class ColorSchemePortal : public QObject {
    Q_OBJECT

public:
    explicit ColorSchemePortal(QDBusConnection bus, QObject *parent = nullptr);

    ColorScheme scheme() const { return current; }

signals:
    // Each time the preference becomes a different one.
    void schemeChanged(ColorScheme scheme);

private slots:
    void settingChanged(const QDBusMessage &change);

private:
    void take(ColorScheme scheme);

    ColorScheme current = ColorScheme::noPreference;
    // A change signalled before the first reading's answer is the newer word.
    bool heardChange = false;
};
