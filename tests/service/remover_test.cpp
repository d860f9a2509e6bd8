/*
 * Runs removeService on agents that are absent, present, loaded or impossible to delete, and
 * checks the result, the recorded calls and what remains on disk. Removal first asks the service
 * manager to unload the agent, and uses print to find out whether it is still loaded if that
 * fails. The file goes unless the agent is known to be loaded still, and the logs stay in place.
 * Answers must be queued before the call, as the scripted program reads them while it runs.
 */
#include "agent_file.h"
#include "installer.h"
#include "result_print.h"
#include "temp_install.h"

#include <gtest/gtest.h>

namespace {

const QString kLogOutText = QStringLiteral("无法停止后台服务，请注销后再试。");
const QString kRemoveText = QStringLiteral("无法移除登录启动项。");

struct RemoveRow {
    const char *name;
    bool installed;          // an agent file exists beforehand
    QStringList bootout;     // answers; empty: no service manager at all
    QStringList print;
    QStringList calls;       // operations run, in order
    // The whole result is compared, so a failing row fixes the exact text.
    Result<void> outcome;
    bool fileStays;
    friend void PrintTo(const RemoveRow &row, std::ostream *out) { *out << row.name; }
};

class RemoveTest : public testing::TestWithParam<RemoveRow> {};

TEST_P(RemoveTest, BringsTheAgentToAbsent)
{
    const RemoveRow &row = GetParam();
    TempInstall install;
    const QString path = install.agentPath();
    const QString log = install.facts.home + QStringLiteral("/.zorva-mobile/connector/logs/connector.log");
    QDir().mkpath(QFileInfo(log).absolutePath());
    // The log stands for what the service has left behind; removal may not touch it.
    agentfile::writeBytes(log, "service output");
    if (row.installed) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A stub is enough, since removal must not depend on what the agent contains.
        agentfile::writeBytes(path, "<plist/>");
    }
    // A program that does not exist cannot record anything, so such a row also expects an empty
    // list of calls.
    if (row.bootout.isEmpty())
        install.facts.serviceControl = install.root() + QStringLiteral("/no-such-launchctl");
    else
        install.script(QStringLiteral("bootout"), row.bootout);
    install.script(QStringLiteral("print"), row.print);

    EXPECT_EQ(removeService(install.facts), row.outcome);

    QStringList expected;
    for (const QString &operation : row.calls)
        expected << operation + QStringLiteral(" gui/501/dev.zorva.test-connector");
    EXPECT_EQ(install.calls(), expected);
    EXPECT_EQ(QFile::exists(path), row.fileStays);
    EXPECT_EQ(agentfile::bytes(log), "service output");
}

const QStringList kBootoutThenPrint = {QStringLiteral("bootout"), QStringLiteral("print")};

// A bootout that answers 0 settles the matter without a probe. After a failed one, print decides:
// 0 means still loaded, so the file stays and the user is told to log out, while 1 or a crash
// counts as not loaded and the file is removed. With no service manager the file is removed too.
INSTANTIATE_TEST_SUITE_P(
    States, RemoveTest,
    testing::Values(
        RemoveRow{"NothingInstalled", false, {"1"}, {"1"}, kBootoutThenPrint, Result<void>(), false},
        RemoveRow{"InstalledNotLoaded", true, {"1"}, {"1"}, kBootoutThenPrint, Result<void>(), false},
        RemoveRow{"InstalledAndLoaded", true, {"0"}, {"0"}, {QStringLiteral("bootout")}, Result<void>(), false},
        RemoveRow{"WillNotUnload", true, {"1"}, {"0"}, kBootoutThenPrint, Failure(kLogOutText), true},
        RemoveRow{"ProbeCrashes", true, {"1"}, {"crash"}, kBootoutThenPrint, Result<void>(), false},
        RemoveRow{"NoServiceManager", true, {}, {}, {}, Result<void>(), false}),
    [](const testing::TestParamInfo<RemoveRow> &info) { return std::string(info.param.name); });

TEST(RemoverTest, UndeletableAgentReportsTheSystemsReason)
{
    TempInstall install;
    const QString path = install.agentPath();
    // Makes the agent path a directory with something in it, which deleting a single file or an
    // empty folder cannot remove.
    QDir().mkpath(path + QStringLiteral("/occupied"));

    const Result<void> done = removeService(install.facts);

    ASSERT_FALSE(done.has_value());
    const QString &text = done.error();
    EXPECT_TRUE(text.startsWith(kRemoveText)) << text.toStdString();
    EXPECT_GT(text.size(), kRemoveText.size()) << "no description appended";
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// Removal is always allowed: it only takes away what an install put there.
TEST(RemoverTest, MakesNeitherLocationNorUserCheck)
{
    TempInstall install;
    // Either of these two facts would make installService refuse.
    install.facts.uid = 0;
    install.facts.bundlePath = QStringLiteral("/Volumes/Zorva/Zorva.app");
    // Computed after the facts were changed. The uid also enters the target, which is why the
    // expected call names gui/0 and not gui/501.
    const QString path = agentPath(install.facts);
    QDir().mkpath(QFileInfo(path).absolutePath());
    agentfile::writeBytes(path, "<plist/>");

    EXPECT_EQ(removeService(install.facts), Result<void>());
    EXPECT_EQ(install.calls(), QStringList({QStringLiteral("bootout gui/0/dev.zorva.test-connector")}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(RemoverTest, WithoutIdentifierRunsNothing)
{
    TempInstall install;
    // The identifier is part of both the file name and the service target, so without it there is
    // nothing to unload or delete.
    install.facts.bundleIdentifier.reset();

    EXPECT_EQ(removeService(install.facts), Failure(QStringLiteral("连接器的程序包信息不完整，请重新安装连接器。")));
    EXPECT_TRUE(install.calls().isEmpty());
}

TEST(RemoverTest, UndoesAnInstall)
{
    TempInstall install;
    ASSERT_EQ(installService(install.facts), Result<void>());

    EXPECT_EQ(removeService(install.facts), Result<void>());
    EXPECT_FALSE(QFile::exists(install.agentPath()));
    // Only the agent is taken back: the log folder that the install created remains.
    EXPECT_TRUE(QFileInfo(install.facts.home + QStringLiteral("/.zorva-mobile/connector/logs")).isDir());
}

} // namespace
