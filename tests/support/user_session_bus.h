#pragma once

#include "test_account.h"

#include <QProcess>
#include <QString>

#include <optional>

// A private session bus of the user's, which activates no services: every
// program on it is one the test started.
class UserSessionBus {
public:
    explicit UserSessionBus(const TestAccount &user) : user(user) {}
    ~UserSessionBus();
    UserSessionBus(const UserSessionBus &) = delete;
    UserSessionBus &operator=(const UserSessionBus &) = delete;

    // A description of the problem on failure.
    std::optional<QString> start();
    // DBUS_SESSION_BUS_ADDRESS=..., for the user's programs on this bus.
    QString variable() const { return QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address; }

private:
    const TestAccount &user;
    QProcess bus;
    QString address;
};
