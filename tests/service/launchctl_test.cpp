/*
 * Checks how launchctl runs the service control program and what it returns. A process that ends
 * by itself gives a value, its exit status, even when that is not zero; a program that cannot be
 * started or outlasts its limit gives a failure instead. The program is the scripted one of
 * TempInstall, whose answers are queued with script and which hangs between hold and release, or a
 * file that the test writes itself.
 */
#include "agent_file.h"
#include "launchctl.h"
#include "pidfd_refusal.h"
#include "result_print.h"
#include "temp_install.h"

#include <QElapsedTimer>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

class LaunchctlStatusTest : public testing::TestWithParam<int> {};

TEST_P(LaunchctlStatusTest, ReturnsTheExitStatus)
{
    TempInstall install;
    install.script(QStringLiteral("print"), {GetParam()});
    EXPECT_EQ(launchctl(install.facts, {QStringLiteral("print"), QStringLiteral("gui/501/x")}), GetParam());
}

// 255 is the highest status a process can exit with, so the whole range must pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(Statuses, LaunchctlStatusTest, testing::Values(0, 1, 3, 113, 255));

TEST(LaunchctlTest, AKilledProcessIsAFailure)
{
    TempInstall install;
    install.script(QStringLiteral("bootout"), QStringList{QStringLiteral("crash")});
    const Result<int> status = launchctl(install.facts, {QStringLiteral("bootout"), QStringLiteral("gui/501/x")});
    // Death by a signal still counts as an answer, not as a failure to run. The number is left
    // open; it only must not look like success.
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status.value(), 0);
}

// A call that hangs is ended once the limit has passed and counts as failed;
// the next call runs normally.
TEST(LaunchctlTest, AHangingCallIsEndedAndFails)
{
    TempInstall install;
    // Short, so that the test does not wait long for the hanging call.
    install.facts.serviceControlLimit = std::chrono::milliseconds(300);
    install.hold();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(launchctl(install.facts, {QStringLiteral("bootstrap"), QStringLiteral("gui/501")}).has_value());
    // A hundred times the limit: loose enough for a slow machine, yet it catches a wait that
    // ignores the limit.
    EXPECT_LT(clock.elapsed(), 30'000);
    // Without this the next call would hang too.
    install.release();
    EXPECT_EQ(launchctl(install.facts, {QStringLiteral("print"), QStringLiteral("gui/501/x")}), 0);
    // The call that was ended is counted as well, so it had reached the program before it hung.
    EXPECT_EQ(install.calls().size(), 2);
}

// Without pid descriptors a hanging call is ended at its limit all the same,
// and a call that ends is reaped with its status. Run in a child process of
// its own, which alone refuses pidfd_open.
TEST(LaunchctlTest, AHangingCallIsEndedWithoutPidDescriptors)
{
    // In this style the child starts the test program afresh and runs this test from its
    // beginning, so the lines before EXPECT_EXIT run in both processes and the child has an
    // install of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempInstall install;
    install.facts.serviceControlLimit = std::chrono::milliseconds(300);
    install.hold();
    // The child exits with 0 if both calls behaved, 1 if either did not and 2 if pidfd_open could
    // not be refused. The alarm ends it by a signal, which does not match an exit with 0 either.
    EXPECT_EXIT(
        {
            if (!refusePidfdOpen())
                std::_Exit(2);
            // A wait without limit ends here instead of hanging the test.
            ::alarm(30);
            const Result<int> hung = launchctl(install.facts, {QStringLiteral("bootstrap"), QStringLiteral("gui/501")});
            install.release();
            const Result<int> ended = launchctl(install.facts, {QStringLiteral("print"), QStringLiteral("gui/501/x")});
            std::_Exit(!hung.has_value() && ended == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LaunchctlTest, ScriptedAnswersComeInOrder)
{
    TempInstall install;
    // Two answers for three calls: the first gets 5, the second 0, and the third, with the queue
    // used up, gets 0 as well. Other tests rely on that default.
    install.script(QStringLiteral("bootstrap"), {5, 0});
    const QStringList arguments = {QStringLiteral("bootstrap"), QStringLiteral("gui/501"), QStringLiteral("/a.plist")};
    EXPECT_EQ(launchctl(install.facts, arguments), 5);
    EXPECT_EQ(launchctl(install.facts, arguments), 0);
    EXPECT_EQ(launchctl(install.facts, arguments), 0);
    EXPECT_EQ(install.calls().size(), 3);
}

struct UnstartableRow {
    const char *name;
    std::function<QString(const QString &root)> program;
    friend void PrintTo(const UnstartableRow &row, std::ostream *out) { *out << row.name; }
};

class LaunchctlUnstartableTest : public testing::TestWithParam<UnstartableRow> {};

TEST_P(LaunchctlUnstartableTest, Fails)
{
    TempInstall install;
    install.facts.serviceControl = GetParam().program(install.root());
    // The failure to start must show as a failed result, not as an exit status such as the 127 a
    // shell would give.
    EXPECT_FALSE(launchctl(install.facts, {QStringLiteral("print"), QStringLiteral("gui/501/x")}).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LaunchctlUnstartableTest,
    testing::Values(UnstartableRow{"Missing", [](const QString &root) { return root + QStringLiteral("/missing"); }},
                    UnstartableRow{"NotExecutable",
                                   [](const QString &root) {
                                       const QString path = root + QStringLiteral("/plain");
                                       agentfile::writeBytes(path, "#!/bin/sh\nexit 0\n");
                                       // The content is a working script, so the missing execute
                                       // permission is the only thing that stops it.
                                       agentfile::setMode(path, 0600);
                                       return path;
                                   }},
                    UnstartableRow{"Directory", [](const QString &root) { return root; }}),
    [](const testing::TestParamInfo<UnstartableRow> &info) { return std::string(info.param.name); });

// Each argument reaches the program as it is: no shell splits or expands it.
TEST(LaunchctlTest, PassesArgumentsWithoutAShell)
{
    TempInstall install;
    const QString program = install.root() + QStringLiteral("/echo-arguments");
    // Writes each argument on a line of its own to a file beside the script. The brackets make
    // spaces and an empty argument visible.
    agentfile::writeBytes(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
    agentfile::setMode(program, 0700);
    install.facts.serviceControl = program;

    // A shell would split the third argument at its space and semicolon and run the touch inside
    // it. The last one is empty and must still arrive, as the final "[]".
    const QStringList arguments = {QStringLiteral("bootstrap"), QStringLiteral("gui/501"),
                                   QStringLiteral("/home/a b/$(touch pwned);x*.plist"), QString()};
    EXPECT_EQ(launchctl(install.facts, arguments), 0);
    EXPECT_EQ(agentfile::bytes(program + QStringLiteral(".out")),
              "[bootstrap]\n[gui/501]\n[/home/a b/$(touch pwned);x*.plist]\n[]\n");
    // A relative path, because touch would have made the file in the current directory.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

} // namespace
