/*
 * Takes jobs through repeated, refused and forced changes and checks what is still running
 * afterwards. Most tests bootstrap a job, wait for its script to start and note the pid of its
 * supervisor as print reports it; the same pid later means that the supervisor was not replaced.
 * Where a supervisor is killed or stopped, or the agent's file rewritten, they check what print
 * and bootout then make of the job.
 */
#include "launchctl_fixture.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>

namespace {

// Signal 0 sends nothing and only asks whether the group has a member left. Another errno, such as
// EPERM, means there is one, so that does not count as gone.
bool groupGone(pid_t group)
{
    return ::kill(-group, 0) == -1 && errno == ESRCH;
}

} // namespace

TEST_F(LaunchctlTest, BootstrapOfALoadedLabelFailsAndLeavesTheJobAlone)
{
    const QString label = QStringLiteral("test.twice");
    bootstrap(label, jobPlist(label).get());
    const std::optional<pid_t> job = waitForStart(1);
    ASSERT_TRUE(job);
    const std::optional<pid_t> supervisor = printed(label, "supervisor");
    // Without the two asserts on job and supervisor, the comparisons below would also pass on two
    // empty values.
    ASSERT_TRUE(supervisor);

    const CommandResult again = launchctl({QStringLiteral("bootstrap"), domain(), m_root.filePath(label + QStringLiteral(".plist"))});
    EXPECT_NE(again.status, 0);
    EXPECT_EQ(again.err.count(QLatin1Char('\n')), 1) << again.err.toStdString();
    EXPECT_EQ(printed(label, "supervisor"), supervisor);
    EXPECT_EQ(printed(label, "pid"), job);
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(LaunchctlTest, BootoutEndsTheWholeProcessGroupAndUnloads)
{
    const QString label = QStringLiteral("test.bootout");
    plistfile::Ptr plist = jobPlist(label);
    // A child in the job's group that ignores SIGTERM leaves only SIGKILL.
    plist_dict_set_item(plist_dict_get_item(plist.get(), "EnvironmentVariables"), "ZORVA_TEST_STUBBORN",
                        plist_new_string("1"));
    bootstrap(label, plist.get());
    const std::optional<pid_t> job = waitForStart(1);
    ASSERT_TRUE(job);
    // Checked first, so that its absence after the bootout shows a removal.
    ASSERT_TRUE(QFile::exists(autostartFile(label)));

    const CommandResult result = launchctl({QStringLiteral("bootout"), target(label)});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    // There is no waiting here: bootout may return only once the whole group is dead.
    EXPECT_TRUE(groupGone(*job));
    EXPECT_NE(launchctl({QStringLiteral("print"), target(label)}).status, 0);
    EXPECT_FALSE(QFile::exists(autostartFile(label)));
    EXPECT_TRUE(QDir(stateFolder()).entryList({QStringLiteral("*.state")}, QDir::Files).isEmpty());
    EXPECT_NE(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
}

TEST_F(LaunchctlTest, AJobWhoseSupervisorDiedIsNotLoaded)
{
    const QString label = QStringLiteral("test.orphan");
    bootstrap(label, jobPlist(label).get());
    const std::optional<pid_t> job = waitForStart(1);
    ASSERT_TRUE(job);
    const std::optional<pid_t> supervisor = printed(label, "supervisor");
    ASSERT_TRUE(supervisor);
    ASSERT_TRUE(QFile::exists(stateFolder() + QLatin1Char('/') + label + QStringLiteral(".state")));

    // The supervisor goes first, or it could restart the job or tidy up after it. SIGKILL can't be
    // caught, so its state file stays behind.
    ASSERT_EQ(::kill(*supervisor, SIGKILL), 0);
    ::kill(-*job, SIGKILL);
    EXPECT_TRUE(eventually([&] { return launchctl({QStringLiteral("print"), target(label)}).status != 0; }));
    // With the supervisor gone, the stale file has to be cleared by the launchctl calls above.
    EXPECT_FALSE(QFile::exists(stateFolder() + QLatin1Char('/') + label + QStringLiteral(".state")));

    const CommandResult again = launchctl({QStringLiteral("bootstrap"), domain(), m_root.filePath(label + QStringLiteral(".plist"))});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(waitForStart(2));
}

TEST_F(LaunchctlTest, PrintAndBootoutOfAnUnknownJobFail)
{
    for (const char *operation : {"print", "bootout"}) {
        const CommandResult result = launchctl({QLatin1String(operation), target(QStringLiteral("test.none"))});
        // Status 1 and not 64, since the command's form is right and just the job is unknown.
        EXPECT_EQ(result.status, 1) << operation;
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << operation;
    }
}

TEST_F(LaunchctlTest, ABootoutThatCannotStopTheJobChangesNothing)
{
    const QString label = QStringLiteral("test.frozen");
    bootstrap(label, jobPlist(label).get());
    ASSERT_TRUE(waitForStart(1));
    const std::optional<pid_t> supervisor = printed(label, "supervisor");
    ASSERT_TRUE(supervisor);
    // A stopped supervisor keeps its lock but never handles the SIGTERM.
    ASSERT_EQ(::kill(*supervisor, SIGSTOP), 0);

    // The SIGTERM stays pending while the supervisor is stopped, so bootout has to give up by
    // itself. SIGCONT follows before the checks, so the supervisor is not left stopped.
    const CommandResult result = launchctl({QStringLiteral("bootout"), target(label)});
    ::kill(*supervisor, SIGCONT);
    EXPECT_EQ(result.status, 1);
    // A job that is still loaded must keep its start at login.
    EXPECT_TRUE(QFile::exists(autostartFile(label)));
}

TEST_F(LaunchctlTest, CallersWithAndWithoutARuntimeFolderSeeTheSameJob)
{
    const QString label = QStringLiteral("test.shells");
    bootstrap(label, jobPlist(label).get());
    ASSERT_TRUE(waitForStart(1));
    const std::optional<pid_t> supervisor = printed(label, "supervisor");
    ASSERT_TRUE(supervisor);

    // As from ssh, su or cron: no XDG_RUNTIME_DIR.
    m_runtimeSet = false;
    // The same pid shows that the job is looked up in a place that does not depend on
    // XDG_RUNTIME_DIR.
    EXPECT_EQ(printed(label, "supervisor"), supervisor);
    const CommandResult twice = launchctl({QStringLiteral("bootstrap"), domain(), m_root.filePath(label + QStringLiteral(".plist"))});
    EXPECT_NE(twice.status, 0);
    EXPECT_EQ(starts().size(), 1u);
    const CommandResult result = launchctl({QStringLiteral("bootout"), target(label)});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    m_runtimeSet = true;
    EXPECT_NE(launchctl({QStringLiteral("print"), target(label)}).status, 0);
}

// A supervisor started from an agent that has been rewritten since runs an
// old build: print finds it not loaded, and a refresh (bootout, bootstrap)
// puts the new agent's job in its place. Rewritten with the same bytes, the
// job stays loaded.
TEST_F(LaunchctlTest, AJobStartedFromAnAgentRewrittenSinceIsNotLoaded)
{
    const QString label = QStringLiteral("test.rewritten");
    // The extra argument makes the two agents' bytes differ and can be seen in the job's command
    // line.
    bootstrap(label, jobPlist(label, {QStringLiteral("old build")}).get());
    ASSERT_TRUE(waitForStart(1));
    const QString agent = m_root.filePath(label + QStringLiteral(".plist"));
    // This renews the file's time but not its bytes, so a check by modification time would fail
    // below.
    writePlist(jobPlist(label, {QStringLiteral("old build")}).get(), agent);
    EXPECT_EQ(launchctl({QStringLiteral("print"), target(label)}).status, 0);

    writePlist(jobPlist(label, {QStringLiteral("new build")}).get(), agent);
    const CommandResult stale = launchctl({QStringLiteral("print"), target(label)});
    EXPECT_NE(stale.status, 0);
    EXPECT_TRUE(stale.err.contains(QStringLiteral("changed"))) << stale.err.toStdString();

    // The old supervisor still runs although print calls the job not loaded, so bootout must
    // succeed here, and it has to come before the bootstrap.
    ASSERT_EQ(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), agent}).status, 0);
    const std::optional<pid_t> job = waitForStart(2);
    ASSERT_TRUE(job);
    EXPECT_EQ(printed(label, "pid"), job);
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(*job));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    // NUL separates the arguments in cmdline, so the space shows that "new build" arrived as one
    // argument.
    EXPECT_TRUE(commandLine.readAll().contains("new build"));
}
