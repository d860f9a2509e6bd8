#pragma once

#include "command_result.h"
#include "eventually.h"

#include "plist_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/types.h>
#include <vector>

// Each test gets its own home (also standing for the account's home in the
// password database), runtime folder and job script. The caller's
// environment given to connector-launchctl holds one variable
// (ZORVA_TEST_CALLER_ONLY) that must never reach a job.
class LaunchctlTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Boots out every label bootstrapped here; whatever survives that is killed.
    void TearDown() override;

    // connector-launchctl with arguments, bounded at 30 seconds.
    CommandResult launchctl(const QStringList &arguments, const QString &workingDirectory = {}) const;
    // Runs a whole command line (program first) in the test's environment.
    CommandResult run(const QStringList &command, const QString &workingDirectory = {}) const;
    // Starts it the same way and returns at once.
    void start(QProcess &process, const QStringList &command, const QString &workingDirectory = {}) const;

    QString domain() const;
    QString target(const QString &label) const { return domain() + QLatin1Char('/') + label; }

    // A job running the test script: RunAtLoad, KeepAlive, ThrottleInterval 1,
    // logs in the work folder, PATH, ZORVA_TEST_STARTS and a greeting in its
    // environment, extra arguments after the script.
    plistfile::Ptr jobPlist(const QString &label, const QStringList &extraArguments = {}) const;
    // Writes node as an XML property list; the path.
    QString writePlist(plist_t node, const QString &path) const;
    // Writes the job and bootstraps it, expecting success; remembers the label for TearDown.
    void bootstrap(const QString &label, plist_t node);

    // Pids of the job's starts so far, one per start, oldest first.
    std::vector<pid_t> starts() const;
    // Waits for the count-th start; its pid, or nothing when it did not come.
    std::optional<pid_t> waitForStart(size_t count) const;
    // The supervisor pid and job pid that print reports.
    std::optional<pid_t> printed(const QString &label, const char *field) const;

    QString stateFolder() const { return m_home + QStringLiteral("/.local/state/zorva-launchctl"); }
    QString autostartFile(const QString &label) const;

    QTemporaryDir m_root;
    QString m_home;
    QString m_accountHome;  // the real one, from the password database
    QString m_launchctl;    // connector-launchctl, copied out of the build tree
    QString m_runtime;
    QString m_work;    // the job's working directory, with a space in its name
    QString m_script;
    QString m_starts;
    QString m_configHome;  // XDG_CONFIG_HOME given to connector-launchctl; empty: unset
    bool m_runtimeSet = true;  // whether XDG_RUNTIME_DIR is given to connector-launchctl
    QStringList m_labels;
};
