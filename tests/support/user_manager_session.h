#pragma once

#include "test_account.h"

#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

// systemd's per-user manager for the test account, run although PID 1 is not
// systemd: in a private mount namespace with a tmpfs on /run/systemd (so that
// the manager believes systemd booted the machine), in cgroup folders of the
// account's own, with /run/user/<uid> as its runtime folder. Commands the user
// runs with XDG_RUNTIME_DIR=/run/user/<uid> reach it from the normal namespace.
// Whatever it made (the manager, its cgroup folders, /run/user/<uid>) goes with
// the object.
class UserManagerSession {
public:
    explicit UserManagerSession(const TestAccount &user);
    ~UserManagerSession();
    UserManagerSession(const UserManagerSession &) = delete;
    UserManagerSession &operator=(const UserManagerSession &) = delete;

    // Starts the manager and waits until it answers; why it cannot, otherwise.
    std::optional<QString> start();
    // Ends the manager as a logout does: its units are stopped first.
    void stop();

    QString runtimeDirectory() const;

private:
    QStringList cgroupFolders() const;

    const TestAccount &m_user;
    std::unique_ptr<QProcess> m_manager;
};
