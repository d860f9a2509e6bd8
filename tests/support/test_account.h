#pragma once

#include "command_result.h"
#include "result.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>
#include <vector>

// The account zorva-e2e (created once, no login shell) and a temporary folder
// it owns, holding a fresh home (made the account's home in the password
// database), a private runtime folder and whatever is copied in. Every
// command the tests run as the account goes through commandLine(): setpriv
// becomes the account and then the command, so a signal to the process
// reaches the command itself, and env gives it environment() alone.
// Once prepared, nothing of the account's outlives this object.
class TestAccount {
public:
    TestAccount() = default;
    ~TestAccount();
    TestAccount(const TestAccount &) = delete;
    TestAccount &operator=(const TestAccount &) = delete;

    // Creates the account where it is missing and its folder.
    Result<void> prepare();

    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString folder() const { return m_root.path(); }

    // Copies path (links kept as links) into the account's folder as name and
    // gives it to the account; the copy's path.
    Result<QString> copyIn(const QString &path, const QString &name) const;
    QString runtimeDirectory() const { return m_runtime; }
    // Another runtime folder for the commands run from now on; empty: XDG_RUNTIME_DIR set empty.
    void setRuntimeDirectory(const QString &path) { m_runtime = path; }

    // Runs command as the account in its folder, bounded at 60 seconds.
    CommandResult run(const QStringList &command) const;
    // Starts command as the account in process, with environment (as
    // NAME=value) added to environment(); where its output goes is the caller's.
    void start(QProcess &process, const QStringList &environment, const QStringList &command) const;
    // The whole command line (program first) that runs command as the
    // account with environment added, for a caller that has to do something
    // as root first.
    QStringList commandLine(const QStringList &environment, const QStringList &command) const;
    // commandLine() keeping the caller's environment as it is.
    QStringList commandLineKeepingEnvironment(const QStringList &command) const;
    // HOME, XDG_RUNTIME_DIR, PATH and LANG, as NAME=value; and the sanitizers'
    // options where the test has them, so a sanitized program reports as the
    // test run asks instead of as it would by default.
    QStringList environment() const;

    // Pids of the account's live processes (zombies, already ended, are left out).
    std::vector<pid_t> processes() const;
    // The bundle build (ZORVA_MOBILE_BUNDLE_BUILD) of each of the account's
    // processes whose command line holds commandPart.
    QStringList buildsOf(const QByteArray &commandPart) const;
    // SIGKILL to each of them, by pid.
    void killProcesses() const;

private:
    QTemporaryDir m_root;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_runtime;
    bool m_prepared = false;
};

// The built bundle: ZORVA_BUNDLE_DIR, or the build's own where that is not set.
QString builtBundle();

// The built bundle copied into the account's folder. When
// it goes, so does whatever it installed: the copy's --uninstall removes the
// account's agent, and nothing of the account's is left running.
class InstalledBundle {
public:
    explicit InstalledBundle(const TestAccount &account, const QString &name = QStringLiteral("Zorva.bundle"));
    // The bundle a package installed, whose program is executable: left where
    // it is, with the account's agent removed all the same.
    static InstalledBundle packaged(const TestAccount &account, const QString &executable);
    ~InstalledBundle();
    InstalledBundle(const InstalledBundle &) = delete;
    InstalledBundle &operator=(const InstalledBundle &) = delete;

    // Whether the bundle is there, or why not.
    const Result<void> &installed() const { return m_installed; }
    QString path() const { return m_path; }
    QString executable() const { return m_executable; }

private:
    InstalledBundle(const TestAccount &account, const QString &path, const QString &executable)
        : m_account(account), m_path(path), m_executable(executable)
    {
    }

    const TestAccount &m_account;
    QString m_path;
    QString m_executable;
    Result<void> m_installed;
};
