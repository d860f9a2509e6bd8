#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <sys/types.h>
#include <vector>

struct CommandResult {
    int status = -1;  // -1: did not finish within the limit, or crashed
    QString out;
    QString err;
};

// The account zorva-e2e (created once, no login shell) and a temporary folder
// it owns, holding a fresh home (made the account's home in the password
// database), a private runtime folder and whatever is copied in. Commands run as the user through runuser with only
// environment() as their environment.
class UnprivilegedUser {
public:
    // Nothing when the account cannot be created or the folder prepared.
    static std::optional<QString> prepare(UnprivilegedUser &user);

    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString folder() const { return m_root.path(); }

    // Copies path (links kept as links) into the user's folder; the copy's path.
    std::optional<QString> copyIn(const QString &path, const QString &name) const;
    QString runtimeDirectory() const { return m_runtime; }
    // Another runtime folder for the commands run from now on; empty: XDG_RUNTIME_DIR set empty.
    void setRuntimeDirectory(const QString &path) { m_runtime = path; }

    CommandResult run(const QStringList &command) const;
    // runuser's arguments that run command as the user, with environment (as
    // NAME=value) added to environment().
    QStringList commandLine(const QStringList &environment, const QStringList &command) const;
    // HOME, XDG_RUNTIME_DIR, PATH and LANG, as NAME=value; and the sanitizers'
    // options where the test has them, so a sanitized program reports as the
    // test run asks instead of as it would by default.
    QStringList environment() const;

    // Pids of the user's live processes (zombies, already ended, are left out).
    std::vector<pid_t> processes() const;
    // The bundle build (ZORVA_MOBILE_BUNDLE_BUILD) of each of the user's
    // processes whose command line holds commandPart.
    QStringList buildsOf(const QByteArray &commandPart) const;
    // SIGKILL to each of them, by pid.
    void killProcesses() const;

private:
    QTemporaryDir m_root;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_runtime;
};

// Whatever happens in a test, the user's agent is removed (when executable is
// known) and nothing of theirs is left running.
struct UserCleanup {
    const UnprivilegedUser &user;
    QString executable;
    ~UserCleanup()
    {
        if (!executable.isEmpty())
            user.run({executable, QStringLiteral("--uninstall")});
        user.killProcesses();
    }
};

// Runs a command as the test itself (root), bounded at 60 seconds.
CommandResult runAsRoot(const QStringList &command);
