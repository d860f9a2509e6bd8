#include "eventually.h"
#include "platform_texts.h"
#include "temp_install.h"
#include "test_account.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole lines with their newline, because expectFailure compares all of standard error byte for
// byte; the windowed test trims them to search for the text alone.
const QByteArray kMovedLine = QStringLiteral("请先将连接器拖入「应用程序」，再从「应用程序」打开。\n").toUtf8();
const QByteArray kSuperuserLine = (superuserText(kTextPlatform) + u'\n').toUtf8();
const QByteArray kLogOutLine = QStringLiteral("无法停止后台服务，请注销后再试。\n").toUtf8();
const QByteArray kIncompleteLine = QStringLiteral("连接器的程序包信息不完整，请重新安装连接器。\n").toUtf8();

// When finished is false the other fields describe a run that was killed or never started, so
// check it first.
struct Outcome {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The real executable, copied into a temporary bundle whose Info.plist names
// the test identifier and whose service manager is the scripted stand-in;
// HOME is the temporary home, so nothing reaches the real one.
class CopiedProgram : public TempInstall {
public:
    explicit CopiedProgram(const QString &bundleLocation = QStringLiteral("Applications/Zorva.app"))
        : TempInstall(bundleLocation)
    {
        QFile::copy(builtBundle() + QStringLiteral("/bin/zorva-connector"), facts.executablePath);
        QFile::setPermissions(facts.executablePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The child runs as the test's own user, so the facts have to describe that same user.
        facts.uid = ::getuid();
    }

    Outcome run(const QStringList &arguments, const QString &platform = QStringLiteral("offscreen")) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), facts.home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root());
        // A windowed run that Qt aborts must not leave a core file behind.
        process.setChildProcessModifier([] {
            // Runs in the child between fork and exec, so the limit leaves the test process's own
            // alone.
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        process.start(facts.executablePath, arguments);
        Outcome run;
        // Also collects both output streams while it waits, so a child that writes a lot does not
        // block on a full pipe.
        run.finished = process.waitForFinished(60000);
        if (!run.finished) {
            // The second wait reaps the killed child before the QProcess is destroyed; finished
            // stays false, so the test still fails.
            process.kill();
            process.waitForFinished(10000);
        }
        run.status = process.exitStatus();
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    QString target() const { return serviceTarget(facts); }
};

bool isEmptyDirectory(const QString &path)
{
    // Hidden entries must count: the lock file lives below .local, which a plain listing would
    // leave out.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

void expectFailure(const Outcome &run, const QByteArray &line)
{
    // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(run.out, QByteArray());
}

void expectSilentSuccess(const Outcome &run)
{
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(run.out, QByteArray());
}

TEST(CommandLineTest, InstallAsTheSuperuserIsRefused)
{
    // The child inherits the test's user, so the refusal can be provoked only when the test itself
    // runs as root.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    CopiedProgram program;

    expectFailure(program.run({QStringLiteral("--install")}), kSuperuserLine);
    // An empty home shows that the refusal comes before even the lock directory is made.
    EXPECT_TRUE(isEmptyDirectory(program.facts.home));
    EXPECT_TRUE(program.calls().isEmpty());
}

// Checked before the user, so the superuser sees this text too.
TEST(CommandLineTest, InstallFromATranslocatedCopyAsksToMoveIt)
{
    CopiedProgram program(QStringLiteral("private/var/folders/zz/T/AppTranslocation/5A1C/d/Zorva.app"));

    expectFailure(program.run({QStringLiteral("--install")}), kMovedLine);
    EXPECT_TRUE(isEmptyDirectory(program.facts.home));
    EXPECT_TRUE(program.calls().isEmpty());
}

// The stand-in writes on both of its streams; none of that may come through.
TEST(CommandLineTest, UninstallWithNothingInstalledIsSilent)
{
    CopiedProgram program;
    // A boot-out answering 3 makes the remover ask with print, and 113 there counts as nothing
    // installed. An answer of 1 ends in the log-out text instead, as a later test shows.
    program.script(QStringLiteral("bootout"), {3});
    program.script(QStringLiteral("print"), {113});

    expectSilentSuccess(program.run({QStringLiteral("--uninstall")}));
    // Compares the whole list, so an extra, missing or reordered call fails.
    EXPECT_EQ(program.calls(),
              QStringList({QStringLiteral("bootout ") + program.target(), QStringLiteral("print ") + program.target()}));
}

TEST(CommandLineTest, UninstallWithoutAServiceManagerIsSilent)
{
    CopiedProgram program;
    // With the executable gone no call can be made or recorded, so only the silent exit is
    // checked.
    QFile::remove(program.facts.serviceControl);

    expectSilentSuccess(program.run({QStringLiteral("--uninstall")}));
}

TEST(CommandLineTest, UninstallRemovesTheAgent)
{
    CopiedProgram program;
    const QString path = program.agentPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opening for writing creates the file, and the temporary closes it at once. The agent stays
    // empty, so its removal cannot depend on its contents.
    QFile(path).open(QIODevice::WriteOnly);

    expectSilentSuccess(program.run({QStringLiteral("--uninstall")}));
    // After a boot-out that succeeds no print follows.
    EXPECT_EQ(program.calls(), QStringList({QStringLiteral("bootout ") + program.target()}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(CommandLineTest, UninstallThatCannotUnloadAsksToLogOut)
{
    CopiedProgram program;
    const QString path = program.agentPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile(path).open(QIODevice::WriteOnly);
    program.script(QStringLiteral("bootout"), {1});

    expectFailure(program.run({QStringLiteral("--uninstall")}), kLogOutLine);
    // The agent must outlast a failed unload; only a successful one may remove it.
    EXPECT_TRUE(QFile::exists(path));
}

TEST(CommandLineTest, UninstallFromABundleWithoutIdentifierRunsNothing)
{
    CopiedProgram program;
    program.writeInfo(std::nullopt, TempInstall::kBuild);

    expectFailure(program.run({QStringLiteral("--uninstall")}), kIncompleteLine);
    EXPECT_TRUE(program.calls().isEmpty());
}

// Two sequences of one account take turns: a removal that begins while
// another waits in its boot-out makes its own call only after that one ends.
// The turn is a lock file that only the account may open.
TEST(CommandLineTest, SequencesOfOneAccountTakeTurns)
{
    CopiedProgram program;
    program.hold();
    // run blocks, so each removal needs its own thread. The futures are declared after program and
    // join when destroyed, so the captured reference stays valid.
    auto first = std::async(std::launch::async, [&] { return program.run({QStringLiteral("--uninstall")}); });
    // The first removal must be inside its boot-out before the second starts, or either could get
    // the turn.
    ASSERT_TRUE(eventually([&] { return !program.calls().isEmpty(); }));
    auto second = std::async(std::launch::async, [&] { return program.run({QStringLiteral("--uninstall")}); });
    // Gives the second removal time to make a wrong early call; without the pause the count of 1
    // would prove little.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(program.calls().size(), 1);

    // Has to come before get, which would otherwise wait on a removal that is still held.
    program.release();
    expectSilentSuccess(first.get());
    expectSilentSuccess(second.get());
    EXPECT_EQ(program.calls().size(), 2);

    const QString lock = program.facts.home + QStringLiteral("/.local/state/zorva-connector/service.lock");
    for (const auto &[path, mode] : {std::pair{lock, 0600u}, std::pair{QFileInfo(lock).absolutePath(), 0700u}}) {
        // The mask 07777 takes in the setuid, setgid and sticky bits, so the modes must match
        // exactly.
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        EXPECT_EQ(status.st_mode & 07777, mode) << path.toStdString();
    }
}

// The mask is set before either mode runs, so the service manager inherits it.
TEST(CommandLineTest, RunsWithTheOwnerOnlyMask)
{
    CopiedProgram program;
    QFile control(program.facts.serviceControl);
    ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
    control.write("#!/bin/sh\numask > \"$(dirname \"$0\")/mask\"\n");
    // Closing writes out the buffered script before the child tries to execute it.
    control.close();

    expectSilentSuccess(program.run({QStringLiteral("--uninstall")}));
    QFile mask(program.controlDirectory() + QStringLiteral("/mask"));
    ASSERT_TRUE(mask.open(QIODevice::ReadOnly));
    EXPECT_EQ(mask.readAll().trimmed(), "0077");
}

// Anything but exactly one exact option is windowed mode. With a platform
// that does not exist, Qt gives up as soon as the application object is
// made: proof that the installer and remover never ran.
class WindowedInvocationTest : public testing::TestWithParam<QStringList> {};

TEST_P(WindowedInvocationTest, DoesNotRunTheInstallerOrRemover)
{
    CopiedProgram program;
    const Outcome run = program.run(GetParam(), QStringLiteral("zorva-no-such-platform"));

    ASSERT_TRUE(run.finished);
    // Qt's own complaint proves that the application object was reached. The exit status is left
    // unchecked, as Qt aborts here.
    EXPECT_TRUE(run.err.contains("platform plugin")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(kSuperuserLine.trimmed()));
    EXPECT_FALSE(run.err.contains(kMovedLine.trimmed()));
    EXPECT_TRUE(program.calls().isEmpty());
    EXPECT_TRUE(isEmptyDirectory(program.facts.home));
}

// Near misses of the two options: wrong case, one dash or none, an attached value, a trailing
// space, an extra argument. The doubled --uninstall shows that the count matters even when each
// argument is valid.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowedInvocationTest,
    testing::Values(QStringList(), QStringList{QStringLiteral("--INSTALL")}, QStringList{QStringLiteral("-install")},
                    QStringList{QStringLiteral("--install=1")}, QStringList{QStringLiteral("--install ")},
                    QStringList{QStringLiteral("--install"), QStringLiteral("extra")},
                    QStringList{QStringLiteral("--uninstall"), QStringLiteral("--uninstall")},
                    QStringList{QStringLiteral("--Uninstall")}, QStringList{QStringLiteral("uninstall")}));

} // namespace
