#pragma once

#include "call_deadline.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/types.h>

struct SystemctlRun {
    int status = -1;  // -1: could not start, crashed or ran past its limit
    QString out;
    QString err;
};

// systemd's per-user service manager, reached through the private socket in a
// runtime folder; every call runs `systemctl --user`, no shell, and ends by the
// call's deadline at the latest.
class UserManager {
public:
    UserManager(QString systemctl, QString runtimeDirectory, CallDeadline deadline);

    // Ends systemctl when it runs past the deadline or cap; with no time left it
    // is not started at all.
    SystemctlRun run(const QStringList &arguments, std::chrono::milliseconds cap = std::chrono::milliseconds::max()) const;

    // The named properties of unit as systemd shows them; a property it does not
    // know, or a failed call, leaves the value empty.
    QMap<QString, QString> show(const QString &unit, const QStringList &properties) const;

private:
    QString m_systemctl;
    QString m_runtimeDirectory;
    CallDeadline m_deadline;
};

// The manager when systemctl is on PATH, runtimeDirectory is a directory of
// uid (not a link) holding systemd/private as a socket, and the manager tells
// its version within kManagerProbe. Asked anew at every call: a manager comes
// and goes with the user's logins.
std::optional<UserManager> reachUserManager(const QString &runtimeDirectory, uid_t uid, CallDeadline deadline);
