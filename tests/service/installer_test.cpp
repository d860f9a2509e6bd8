/*
 * Checks what installService writes and which service manager calls it makes: on a fresh install,
 * over an existing agent that may be current or stale, and when the new agent is refused and the
 * old state must return. Each test prepares the disk and queues scripted answers in a TempInstall,
 * calls installService, and then compares the result, the recorded calls and the file's content,
 * mode and time. Calls made while preparing have to be cleared before the call under test, or they
 * would show up in the comparison.
 */
#include "agent_file.h"
#include "installer.h"
#include "platform_texts.h"
#include "result_print.h"
#include "temp_install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Compared as a whole, so the failure must carry the wording of the build's platform and the
// identifier of the test bundle.
const QString kBootstrapText = bootstrapFailureText(kTextPlatform, QStringLiteral("dev.zorva.test-connector"));

// The calls the installer must make for these operations, arguments and all.
QStringList callsFor(const TempInstall &install, const QStringList &operations)
{
    QStringList calls;
    for (const QString &operation : operations) {
        // bootstrap takes the domain and the path of the agent file, while the other operations
        // take the domain and label as one target. So bootout followed by bootstrap gives "bootout
        // gui/501/dev.zorva.test-connector" and then "bootstrap gui/501 " with the path.
        if (operation == QLatin1String("bootstrap"))
            calls << QStringLiteral("bootstrap gui/501 ") + install.agentPath();
        else
            calls << operation + QStringLiteral(" gui/501/dev.zorva.test-connector");
    }
    return calls;
}

// Installs successfully with facts, then forgets the calls that made.
void installFirst(const TempInstall &install, const InstallFacts &facts)
{
    // The facts are passed apart from install so that a row can install an older variant while
    // install.facts still describes the current one.
    ASSERT_EQ(installService(facts), Result<void>());
    ASSERT_TRUE(QFile::exists(install.agentPath()));
    install.clearCalls();
}

TEST(InstallerTest, NamesTheAgentAndTarget)
{
    TempInstall install;
    EXPECT_EQ(agentPath(install.facts),
              install.facts.home + QStringLiteral("/.config/zorva-mobile/LaunchAgents/dev.zorva.test-connector.plist"));
    // The target joins the gui domain, the user id 501 and the bundle identifier, which also names
    // the agent file.
    EXPECT_EQ(serviceTarget(install.facts), QStringLiteral("gui/501/dev.zorva.test-connector"));
}

TEST(InstallerTest, FreshInstallWritesTheAgentAndBootsIt)
{
    TempInstall install;
    // The bootout fails, and the install must go on regardless: the bootstrap still follows and
    // the result is a success.
    install.script(QStringLiteral("bootout"), {3});

    ASSERT_EQ(installService(install.facts), Result<void>());

    const QString path = install.agentPath();
    // No print comes first, because without an agent file there is nothing that could be kept.
    EXPECT_EQ(install.calls(), QStringList({QStringLiteral("bootout gui/501/dev.zorva.test-connector"),
                                            QStringLiteral("bootstrap gui/501 ") + path}));
    const QByteArray bytes = agentfile::bytes(path);
    // The raw bytes are checked for the XML form, since reading the file back as a property list
    // would accept the binary form too.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(bytes.contains("<plist version=\"1.0\">"));
    agentfile::expectAgentFor(install.facts, plistfile::readDictionary(path).get());
}

TEST(InstallerTest, EverythingCreatedIsOwnerOnly)
{
    TempInstall install;
    ASSERT_EQ(installService(install.facts), Result<void>());

    const QString home = install.facts.home;
    // Every level is listed because the home starts without them: a parent such as .config, made
    // along the way, must be as private as the last folder.
    for (const char *directory : {"/.config", "/.config/zorva-mobile", "/.config/zorva-mobile/LaunchAgents",
                                  "/.zorva-mobile", "/.zorva-mobile/connector", "/.zorva-mobile/connector/logs"})
        EXPECT_EQ(agentfile::mode(home + QLatin1String(directory)), 0700) << directory;
    EXPECT_EQ(agentfile::mode(install.agentPath()), 0600);
}

// A link at the agent path is replaced by the new file, as an atomic rename
// replaces any name; the file it pointed to is neither written nor re-permissioned.
TEST(InstallerTest, LinkAtTheAgentPathIsReplacedNotWrittenThrough)
{
    TempInstall install;
    const QString path = install.agentPath();
    const QString elsewhere = install.root() + QStringLiteral("/elsewhere.txt");
    agentfile::writeBytes(elsewhere, "someone else's file\n");
    // Differs from the 0600 an agent gets, so a permission change that followed the link would
    // show in the last mode check.
    agentfile::setMode(elsewhere, 0644);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(QFile::link(elsewhere, path));

    ASSERT_EQ(installService(install.facts), Result<void>());

    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(agentfile::mode(path), 0600);
    agentfile::expectAgentFor(install.facts, plistfile::readDictionary(path).get());
    EXPECT_EQ(agentfile::bytes(elsewhere), "someone else's file\n");
    EXPECT_EQ(agentfile::mode(elsewhere), 0644);
    // The agent must be the only entry, so a file written beside it for the rename may not remain
    // under a name of its own.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::System).size(), 1) << "a temporary file was left";
}

TEST(InstallerTest, KeepsTheBundlePathsAsReported)
{
    TempInstall install;
    const QString link = install.root() + QStringLiteral("/linked bundle");
    ASSERT_TRUE(QFile::link(install.facts.bundlePath, link));
    install.facts.bundlePath = link;
    // All three paths run through the link. The location check resolves links, but the agent must
    // hold the paths as they were given, not their resolved form.
    install.facts.executablePath = link + QStringLiteral("/bin/zorva-connector");
    install.facts.resourcePath = link + QStringLiteral("/resources");

    ASSERT_EQ(installService(install.facts), Result<void>());
    agentfile::expectAgentFor(install.facts, plistfile::readDictionary(install.agentPath()).get());
}

// What is on disk and in the service manager before installService runs,
// and what it must do about it.
struct StateRow {
    const char *name;
    // Brings the disk to the row's state, often by a real install with other facts. It runs before
    // any answers are queued.
    std::function<void(TempInstall &)> prepare;
    QString printAnswer;  // the print probe's exit status, or "crash"
    // Operation names only, in order; callsFor adds the arguments.
    QStringList operations;
    // False means that the file must be left exactly as it was, down to its time and mode.
    bool rewritten;
    friend void PrintTo(const StateRow &row, std::ostream *out) { *out << row.name; }
};

class InstallStateTest : public testing::TestWithParam<StateRow> {};

TEST_P(InstallStateTest, ActsOnTheAgentState)
{
    const StateRow &row = GetParam();
    TempInstall install;
    row.prepare(install);
    const QString path = install.agentPath();
    const bool existed = QFile::exists(path);
    // A year back, so that a file written during the test cannot happen to have the same time.
    const auto old = std::filesystem::file_time_type::clock::now() - 24h * 365;
    if (existed) {
        agentfile::setModified(path, old);
        // A mode the installer does not use itself: a rewrite must turn it into 0600, and a kept
        // file must still have it.
        agentfile::setMode(path, 0644);
    }
    const QByteArray before = agentfile::bytes(path);
    // Queued for each row, even where no probe is expected; the list of calls shows whether it was
    // used. Queuing after prepare keeps the bootout answer from being spent on the preparing
    // install.
    install.script(QStringLiteral("print"), QStringList{row.printAnswer});
    // A failing bootout, which may not stop a rewrite in any of the rows.
    install.script(QStringLiteral("bootout"), {1});

    ASSERT_EQ(installService(install.facts), Result<void>());

    EXPECT_EQ(install.calls(), callsFor(install, row.operations));
    if (row.rewritten) {
        EXPECT_EQ(agentfile::mode(path), 0600);
        if (existed) {
            EXPECT_NE(agentfile::modified(path), old);
        }
        agentfile::expectAgentFor(install.facts, plistfile::readDictionary(path).get());
    } else {
        EXPECT_EQ(agentfile::bytes(path), before);
        EXPECT_EQ(agentfile::modified(path), old);
        // A kept agent is not touched at all, not even to tighten its permissions.
        EXPECT_EQ(agentfile::mode(path), 0644);
    }
}

// The calls when the file alone shows that a new agent is needed: asking whether the old one is
// loaded would change nothing.
const QStringList kRewrite = {QStringLiteral("bootout"), QStringLiteral("bootstrap")};
// The calls when the file is current but the probe does not confirm that it is loaded.
const QStringList kProbeThenRewrite = {QStringLiteral("print"), QStringLiteral("bootout"), QStringLiteral("bootstrap")};

// An agent is kept only if its content matches the facts and print exits with 0. Matching content
// with an exit status of 1 or a crashed probe leads to a rewrite, and content that differs or
// cannot be read leads to one without a probe.
INSTANTIATE_TEST_SUITE_P(
    States, InstallStateTest,
    testing::Values(
        StateRow{"Absent", [](TempInstall &) {}, "0", kRewrite, true},
        StateRow{"CurrentAndLoaded", [](TempInstall &i) { installFirst(i, i.facts); }, "0",
                 {QStringLiteral("print")}, false},
        StateRow{"CurrentAndLoadedStoredAsBinary",
                 [](TempInstall &i) {
                     installFirst(i, i.facts);
                     // The same content in binary form has different bytes yet must be kept, so
                     // the comparison is of parsed values.
                     agentfile::writeBinary(i.agentPath(), plistfile::read(i.agentPath()).get());
                 },
                 "0", {QStringLiteral("print")}, false},
        StateRow{"CurrentNotLoaded", [](TempInstall &i) { installFirst(i, i.facts); }, "1", kProbeThenRewrite, true},
        StateRow{"CurrentProbeCrashes", [](TempInstall &i) { installFirst(i, i.facts); }, "crash",
                 kProbeThenRewrite, true},
        StateRow{"StaleBundleLocation",
                 [](TempInstall &i) {
                     // A copy is changed, so the installed agent points to Old.app while i.facts
                     // keeps the present location.
                     InstallFacts moved = i.facts;
                     moved.bundlePath = i.root() + QStringLiteral("/Old.app");
                     moved.executablePath = moved.bundlePath + QStringLiteral("/bin/zorva-connector");
                     moved.resourcePath = moved.bundlePath + QStringLiteral("/resources");
                     installFirst(i, moved);
                 },
                 "0", kRewrite, true},
        StateRow{"StaleBuild",
                 [](TempInstall &i) {
                     InstallFacts older = i.facts;
                     older.connectorBuild = QStringLiteral("40");
                     installFirst(i, older);
                 },
                 "0", kRewrite, true},
        StateRow{"StaleExtraKey",
                 [](TempInstall &i) {
                     installFirst(i, i.facts);
                     plistfile::Ptr agent = plistfile::read(i.agentPath());
                     // The dictionary takes ownership of the new node. Each expected key is still
                     // right here, so one key too many is enough to make an agent stale.
                     plist_dict_set_item(agent.get(), "Disabled", plist_new_bool(1));
                     agentfile::writeBytes(i.agentPath(), plistfile::toXml(agent.get()).value());
                 },
                 "0", kRewrite, true},
        StateRow{"StaleThrottleAsString",
                 [](TempInstall &i) {
                     installFirst(i, i.facts);
                     plistfile::Ptr agent = plistfile::read(i.agentPath());
                     // The key stays and only its value becomes a string, so the type of a value
                     // counts as well as its text.
                     plist_dict_set_item(agent.get(), "ThrottleInterval", plist_new_string("10"));
                     agentfile::writeBytes(i.agentPath(), plistfile::toXml(agent.get()).value());
                 },
                 "0", kRewrite, true},
        StateRow{"PreviousNotAPropertyList",
                 [](TempInstall &i) {
                     // No install ran in this row, so the agent's folder has to be made by hand.
                     QDir().mkpath(QFileInfo(i.agentPath()).absolutePath());
                     agentfile::writeBytes(i.agentPath(), "not a property list <dict>");
                 },
                 "0", kRewrite, true},
        StateRow{"PreviousNotADictionary",
                 [](TempInstall &i) {
                     QDir().mkpath(QFileInfo(i.agentPath()).absolutePath());
                     // A valid property list whose root is an array: it parses, but it cannot be
                     // an agent.
                     plistfile::Ptr array(plist_new_array());
                     agentfile::writeBytes(i.agentPath(), plistfile::toXml(array.get()).value());
                 },
                 "0", kRewrite, true}),
    [](const testing::TestParamInfo<StateRow> &info) { return std::string(info.param.name); });

// The service manager refuses the new agent: the previous one comes back,
// whatever its second bootstrap answers.
class RollbackTest : public testing::TestWithParam<int> {};

TEST_P(RollbackTest, RestoresThePreviousAgentAsXml)
{
    TempInstall install;
    InstallFacts older = install.facts;
    older.connectorBuild = QStringLiteral("40");
    installFirst(install, older);
    const QString path = install.agentPath();
    // Parsed before the file is rewritten, and kept as the reference for the comparison at the
    // end.
    const plistfile::Ptr previous = plistfile::read(path);
    // Stored as binary so that the restored file can be told from an untouched one: the old
    // content must come back as XML, with mode 0600 instead of the 0644 set next.
    agentfile::writeBinary(path, previous.get());
    agentfile::setMode(path, 0644);
    // The first answer refuses the new agent; the second is for the restored one. The installation
    // counts as failed even when the second is 0.
    install.script(QStringLiteral("bootstrap"), {1, GetParam()});

    EXPECT_EQ(installService(install.facts), Failure(kBootstrapText));

    const QString bootstrap = QStringLiteral("bootstrap gui/501 ") + path;
    // One bootout unloads the old agent, then come the attempts with the new and the restored
    // file. Both use the same path, so the two bootstrap calls look alike.
    EXPECT_EQ(install.calls(),
              QStringList({QStringLiteral("bootout gui/501/dev.zorva.test-connector"), bootstrap, bootstrap}));
    EXPECT_TRUE(agentfile::bytes(path).startsWith("<?xml"));
    EXPECT_EQ(agentfile::mode(path), 0600);
    EXPECT_TRUE(plistfile::sameContent(plistfile::readDictionary(path).get(), previous.get()));
}

INSTANTIATE_TEST_SUITE_P(SecondBootstrap, RollbackTest, testing::Values(0, 1));

struct NoPreviousRow {
    const char *name;
    QByteArray previous;  // empty: no file at all
    friend void PrintTo(const NoPreviousRow &row, std::ostream *out) { *out << row.name; }
};

class RollbackWithoutPreviousTest : public testing::TestWithParam<NoPreviousRow> {};

TEST_P(RollbackWithoutPreviousTest, LeavesNoAgent)
{
    TempInstall install;
    const QString path = install.agentPath();
    if (!GetParam().previous.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        agentfile::writeBytes(path, GetParam().previous);
    }
    // Only one bootstrap is expected here: with no earlier agent that can be read, there is
    // nothing to load again.
    install.script(QStringLiteral("bootstrap"), {78});

    EXPECT_EQ(installService(install.facts), Failure(kBootstrapText));

    EXPECT_EQ(install.calls(), callsFor(install, kRewrite));
    // The refused agent must not stay behind, and an unreadable predecessor is not put back
    // either.
    EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Previous, RollbackWithoutPreviousTest,
                         testing::Values(NoPreviousRow{"None", {}},
                                         NoPreviousRow{"Unreadable", "\xff\xfe garbage"}),
                         [](const testing::TestParamInfo<NoPreviousRow> &info) { return std::string(info.param.name); });

TEST(InstallerTest, WithoutAServiceManagerTheBootstrapFails)
{
    TempInstall install;
    // Neither bootout nor bootstrap can start. The missing bootout is tolerated, the bootstrap is
    // not, and the outcome is the same as for a refusal.
    install.facts.serviceControl = install.root() + QStringLiteral("/no-such-launchctl");

    EXPECT_EQ(installService(install.facts), Failure(kBootstrapText));
    EXPECT_FALSE(QFile::exists(install.agentPath()));
}

} // namespace
