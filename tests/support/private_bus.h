#pragma once

#include "test_account.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A D-Bus daemon of the test's own, which activates no services: every
// program on it is one the test started. Run by the test account, with its
// socket in the account's folders, or, without one, by the test itself.
class PrivateBus {
public:
    enum class Type { Session, System };

    explicit PrivateBus(Type type, const TestAccount *account = nullptr) : type(type), account(account) {}
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // A description of the problem on failure.
    std::optional<QString> start();
    QString address() const { return busAddress; }
    // DBUS_SESSION_BUS_ADDRESS=... or DBUS_SYSTEM_BUS_ADDRESS=..., for the programs on this bus.
    QString variable() const;

private:
    QString configuration() const;

    const Type type;
    const TestAccount *const account;
    QTemporaryDir ownFolder;
    QProcess daemon;
    QString busAddress;
};
