#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

// A session bus of the test's own: a dbus-daemon that activates no services,
// so no real portal ever answers on it.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return busAddress; }
    // A new connection of the test's to it, under a name of its own.
    QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir folder;
    QProcess daemon;
    QString busAddress;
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
    ~ScriptedPortal() override;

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
};
