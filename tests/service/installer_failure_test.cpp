/*
 * Runs installService in conditions that must make it fail, and checks the reported text, what is
 * left on disk and that the service control program was not called. The conditions are a bundle in
 * a refused place, the superuser, missing bundle facts, a blocked directory and an agent path that
 * cannot be written. Each test builds its own TempInstall, changes the facts or plants an obstacle
 * under its home, and then calls installService once.
 */
#include "agent_file.h"
#include "installer.h"
#include "platform_texts.h"
#include "result_print.h"
#include "temp_install.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kMovedText = QStringLiteral("请先将连接器拖入「应用程序」，再从「应用程序」打开。");
// The wording depends on the platform the test is built for, so it comes from the same function
// that platform_texts_test.cpp checks.
const QString kSuperuserText = superuserText(kTextPlatform);
const QString kIncompleteText = QStringLiteral("连接器的程序包信息不完整，请重新安装连接器。");
// This text and the next are only the beginning of what is reported: the tests expect the system's
// own description after them.
const QString kDirectoryText = QStringLiteral("无法创建后台服务目录。");
const QString kSaveText = QStringLiteral("无法保存后台服务设置。");

bool isEmptyDirectory(const QString &path)
{
    // Hidden is needed because the installer's folders start with a dot: without it a home holding
    // .config would pass as empty. System adds entries such as broken links.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Where the bundle seems to be, given the temporary root; links are made
// inside the root so that the location check has something to resolve.
struct LocationRow {
    const char *name;
    // A function rather than a string, because the root exists only once the test has built its
    // TempInstall, long after the row was made.
    std::function<QString(const QString &root)> bundlePath;
    // With uid 0, kMovedText means that the location was refused, and kSuperuserText that it was
    // accepted and the user check came next.
    QString text;
    // GoogleTest finds this by argument lookup and names the row in its messages instead of
    // dumping the bytes of the object.
    friend void PrintTo(const LocationRow &row, std::ostream *out) { *out << row.name; }
};

class LocationTest : public testing::TestWithParam<LocationRow> {};

// Run as the superuser, so that the order of the two checks shows.
TEST_P(LocationTest, ChecksTheResolvedLocationBeforeTheUser)
{
    TempInstall install;
    install.facts.uid = 0;
    install.facts.bundlePath = GetParam().bundlePath(install.root());

    EXPECT_EQ(installService(install.facts), Failure(GetParam().text));
    // Both refusals must come before the first directory is made, so home is as empty as at the
    // start.
    EXPECT_TRUE(isEmptyDirectory(install.facts.home));
    EXPECT_TRUE(install.calls().isEmpty());
}

QString makePath(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// A link to target, and the bundle folder Zorva.app inside it, reached through the link.
QString linkedBundle(const QString &target, const QString &link)
{
    // Making the bundle folder also makes target, so the link does not dangle and the returned
    // path can be resolved.
    QDir().mkpath(target + QStringLiteral("/Zorva.app"));
    QFile::link(target, link);
    return link + QStringLiteral("/Zorva.app");
}

// The first three rows must be refused for their location; the others pass that check and fail on
// the user. The near misses fix the rule: Volumes counts only as the first folder of the resolved
// path, AppTranslocation only in this exact case, and /VolumesZorva is not /Volumes.
INSTANTIATE_TEST_SUITE_P(
    Locations, LocationTest,
    testing::Values(
        LocationRow{"DiskImage", [](const QString &) { return QStringLiteral("/Volumes/Zorva/Zorva.app"); },
                    kMovedText},
        LocationRow{"Translocated",
                    [](const QString &root) { return makePath(root + QStringLiteral("/AppTranslocation/A1B2/d/Zorva.app")); },
                    kMovedText},
        LocationRow{"LinkIntoTranslocation",
                    [](const QString &root) {
                        // The reported path is root/Applications/Zorva.app, which looks ordinary;
                        // only resolving the link shows the AppTranslocation folder.
                        return linkedBundle(root + QStringLiteral("/private/AppTranslocation/A1B2/d"),
                                            root + QStringLiteral("/Applications"));
                    },
                    kMovedText},
        LocationRow{"VolumesNotAtTheStart",
                    [](const QString &root) { return linkedBundle(root + QStringLiteral("/Volumes"), root + QStringLiteral("/Disk")); },
                    kSuperuserText},
        LocationRow{"TranslocationNameResolvedAway",
                    [](const QString &root) {
                        // The reverse case: the reported path contains AppTranslocation, but it
                        // resolves to root/Applications/Zorva.app and must be accepted.
                        return linkedBundle(root + QStringLiteral("/Applications"), root + QStringLiteral("/AppTranslocation"));
                    },
                    kSuperuserText},
        LocationRow{"OtherCase",
                    [](const QString &root) { return makePath(root + QStringLiteral("/appTranslocation/Zorva.app")); },
                    kSuperuserText},
        LocationRow{"VolumesWithoutSlash", [](const QString &) { return QStringLiteral("/VolumesZorva/Zorva.app"); },
                    kSuperuserText},
        LocationRow{"Ordinary", [](const QString &root) { return makePath(root + QStringLiteral("/Applications/Zorva.app")); },
                    kSuperuserText}),
    [](const testing::TestParamInfo<LocationRow> &info) { return std::string(info.param.name); });

struct IncompleteRow {
    const char *name;
    // A value that is absent and one that is present but empty are different states here, and both
    // must be refused.
    std::optional<QString> identifier;
    std::optional<QString> build;
    friend void PrintTo(const IncompleteRow &row, std::ostream *out) { *out << row.name; }
};

class IncompleteBundleTest : public testing::TestWithParam<IncompleteRow> {};

TEST_P(IncompleteBundleTest, WritesNothingAndRunsNothing)
{
    TempInstall install;
    install.facts.bundleIdentifier = GetParam().identifier;
    install.facts.connectorBuild = GetParam().build;

    EXPECT_EQ(installService(install.facts), Failure(kIncompleteText));
    EXPECT_TRUE(isEmptyDirectory(install.facts.home));
    EXPECT_TRUE(install.calls().isEmpty());
}

// Each row spoils one fact and keeps the other usable, so a check that looks at only one of them
// fails two rows.
INSTANTIATE_TEST_SUITE_P(
    Bundles, IncompleteBundleTest,
    testing::Values(IncompleteRow{"NoIdentifier", std::nullopt, QStringLiteral("41")},
                    IncompleteRow{"EmptyIdentifier", QString(), QStringLiteral("41")},
                    IncompleteRow{"NoBuild", QStringLiteral("dev.zorva.test-connector"), std::nullopt},
                    IncompleteRow{"EmptyBuild", QStringLiteral("dev.zorva.test-connector"), QString()}),
    [](const testing::TestParamInfo<IncompleteRow> &info) { return std::string(info.param.name); });

// A regular file stands where a directory must go.
struct BlockedRow {
    const char *name;
    // Path of the obstructing file below home, with its leading slash, since it is appended to
    // home directly.
    const char *blocker;
    const char *createdBefore;  // a directory made before the failing one, or null
    friend void PrintTo(const BlockedRow &row, std::ostream *out) { *out << row.name; }
};

class DirectoryFailureTest : public testing::TestWithParam<BlockedRow> {};

TEST_P(DirectoryFailureTest, ReportsTheSystemsReason)
{
    TempInstall install;
    const QString home = install.facts.home;
    const QString blocker = home + QLatin1String(GetParam().blocker);
    // The blocker's parent folders must exist before it can be written, so the installer finds
    // them already made.
    QDir().mkpath(QFileInfo(blocker).absolutePath());
    agentfile::writeBytes(blocker, "a file");

    const Result<void> done = installService(install.facts);

    ASSERT_FALSE(done.has_value());
    const QString &text = done.error();
    EXPECT_TRUE(text.startsWith(kDirectoryText)) << text.toStdString();
    // The system's description varies, so the test asks only that something follows the fixed
    // text.
    EXPECT_GT(text.size(), kDirectoryText.size()) << "no description appended";
    // Not even a bootout may run: a service that is already loaded must survive an install that
    // cannot prepare its directories.
    EXPECT_TRUE(install.calls().isEmpty());
    EXPECT_FALSE(QFile::exists(install.agentPath()));
    if (GetParam().createdBefore) {
        EXPECT_TRUE(QFileInfo(home + QLatin1String(GetParam().createdBefore)).isDir());
    }
}

// The blocker is tried at the parent of LaunchAgents, at LaunchAgents itself and above the log
// folder. In the last row LaunchAgents must exist afterwards, which shows that the agent directory
// is made before the log directory.
INSTANTIATE_TEST_SUITE_P(
    Blockers, DirectoryFailureTest,
    testing::Values(BlockedRow{"AgentDirectory", "/.config/zorva-mobile", nullptr},
                    BlockedRow{"AgentDirectoryItself", "/.config/zorva-mobile/LaunchAgents", nullptr},
                    BlockedRow{"LogDirectory", "/.zorva-mobile/connector", "/.config/zorva-mobile/LaunchAgents"}),
    [](const testing::TestParamInfo<BlockedRow> &info) { return std::string(info.param.name); });

TEST(InstallerFailureTest, UnwritableAgentIsASaveFailure)
{
    TempInstall install;
    const QString path = install.agentPath();
    // This makes the agent path itself a directory, and its child keeps it from being empty, so a
    // file cannot be renamed over it.
    QDir().mkpath(path + QStringLiteral("/occupied"));

    const Result<void> done = installService(install.facts);

    ASSERT_FALSE(done.has_value());
    const QString &text = done.error();
    EXPECT_TRUE(text.startsWith(kSaveText)) << text.toStdString();
    EXPECT_GT(text.size(), kSaveText.size()) << "no description appended";
    // The file is saved before the service manager is asked for anything, so a failed save leaves
    // the running service alone.
    EXPECT_TRUE(install.calls().isEmpty());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/occupied")).isDir());
}

} // namespace
