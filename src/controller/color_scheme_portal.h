#pragma once

#include "connector_palette.h"

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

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
