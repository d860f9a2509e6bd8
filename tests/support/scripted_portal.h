#pragma once

#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>

#include <optional>

// A session bus of the test's own, started with the object, so no real
// portal ever answers on it.
class PrivateSessionBus {
public:
    PrivateSessionBus() { static_cast<void>(bus.start()); }

    // Empty when the daemon could not be started.
    QString address() const { return bus.address(); }
    // A new connection of the test's to it, under a name of its own.
    QDBusConnection connect(const QString &name) const;

private:
    PrivateBus bus {PrivateBus::Type::Session};
};

// The desktop portal's Settings interface as a desktop offers it, with the
// appearance's color-scheme the test sets: Read answers the value in a
// variant inside a variant, as the portals of Debian 12 do, and changes are
// announced with SettingChanged.
class ScriptedPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The value Read gives; none answers with the portal's "not found" error.
    ScriptedPortal(const PrivateSessionBus &bus, std::optional<QVariant> colorScheme);
    // On a bus the program is already connected to.
    ScriptedPortal(QDBusConnection bus, std::optional<QVariant> colorScheme);
    ~ScriptedPortal() override;

    // Whether it owns the portal's name and answers there.
    bool serves() const { return serving; }
    // Sets the value and announces it.
    void setColorScheme(uint value);
    // Announces any setting, as the portal does for all it knows.
    void announce(const QString &group, const QString &key, const QVariant &value);

    int reads = 0;

public slots:
    QDBusVariant Read(const QString &group, const QString &key);

private:
    QDBusConnection bus;
    std::optional<QVariant> colorScheme;
    bool serving = false;
};
