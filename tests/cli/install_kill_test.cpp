#include "eventually.h"
#include "result_print.h"
#include "temp_install.h"
#include "test_account.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kKills = 200;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Who runs the installer, which refuses the superuser: run as root, the test
// account, which then owns the temporary home and bundle; otherwise the
// test's own user.
struct RunAs {
    const TestAccount *account = nullptr;

    uid_t uid() const { return account ? account->uid() : ::getuid(); }

    void give(const QString &root) const
    {
        if (!account)
            return;
        const std::string top = QFile::encodeName(root).toStdString();
        EXPECT_EQ(::lchown(top.c_str(), account->uid(), account->gid()), 0) << top;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(top))
            EXPECT_EQ(::lchown(entry.path().c_str(), account->uid(), account->gid()), 0) << entry.path();
    }
};

// `zorva-connector --install` from a temporary bundle whose service manager
// is the scripted stand-in, started as who.
class InstallRun {
public:
    InstallRun(const TempInstall &install, const RunAs &who)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No user manager of the caller's: a real service manager runs the job
        // under its own supervisor.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("HOME"), install.facts.home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(install.root());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const QStringList command {install.facts.executablePath, QStringLiteral("--install")};
        const QStringList line = who.account ? who.account->commandLineKeepingEnvironment(command) : command;
        process.start(line.first(), line.mid(1));
        process.waitForStarted();
    }

    // The exit status of a run left to finish, or -1.
    int finish()
    {
        process.waitForFinished(60000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void killAfter(std::chrono::microseconds delay)
    {
        std::this_thread::sleep_for(delay);
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(60000);
    }

private:
    QProcess process;
};

// Installs build and lets the run finish: how many microseconds it took, or -1
// when it failed.
qint64 timedInstall(TempInstall &install, const RunAs &who, const QString &build)
{
    install.writeInfo(TempInstall::kIdentifier, build);
    who.give(install.root());
    QElapsedTimer clock;
    clock.start();
    if (InstallRun(install, who).finish() != 0)
        return -1;
    return clock.nsecsElapsed() / 1000;
}

// The builds of the user's running jobs (each a sleep), as their environment
// names them.
QStringList runningBuilds(const TestAccount &user)
{
    return user.buildsOf("sleep");
}

// Whether every supervisor of the user's has taken the job's record, or ended:
// one that a killed install started may still be on its way.
bool supervisorsSettled(const TestAccount &user, const QString &statePath)
{
    const plistfile::Ptr state = plistfile::readDictionary(statePath);
    plist_t recorded = state ? plist_dict_get_item(state.get(), "SupervisorPID") : nullptr;
    uint64_t holder = 0;
    if (recorded)
        plist_get_uint_val(recorded, &holder);
    for (pid_t pid : user.processes()) {
        const QList<QByteArray> command = fileBytes(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (command.value(1) == "supervise" && uint64_t(pid) != holder)
            return false;
    }
    return true;
}

// SIGKILL at any moment of `--install`, while every run rewrites the agent
// for another build: the agent is always one build's agent, whole. The run
// after the last kill installs the service as if nothing had happened.
TEST(InstallKillTest, AgentIsAlwaysWholeAndTheNextInstallSucceeds)
{
    TempInstall install;
    TestAccount account;
    RunAs who;
    if (::getuid() == 0) {
        ASSERT_EQ(account.prepare(), Result<void>());
        who.account = &account;
    }
    QFile::copy(builtBundle() + QStringLiteral("/bin/zorva-connector"), install.facts.executablePath);
    QFile::setPermissions(install.facts.executablePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::chmod(QFile::encodeName(install.root()).constData(), 0755);
    install.facts.uid = who.uid();
    const QString path = install.agentPath();

    const QStringList builds{QStringLiteral("41"), QStringLiteral("42")};
    QList<QByteArray> agents;
    qint64 longestRun = 0;
    for (const QString &build : builds) {
        const qint64 took = timedInstall(install, who, build);
        ASSERT_GE(took, 0);
        longestRun = std::max(longestRun, took);
        agents << fileBytes(path);
        ASSERT_FALSE(agents.last().isEmpty());
    }
    ASSERT_NE(agents[0], agents[1]);

    std::mt19937 random(20261216);
    std::uniform_int_distribution<qint64> moment(0, longestRun);
    for (int kill = 0; kill < kKills; ++kill) {
        install.writeInfo(TempInstall::kIdentifier, builds[kill % 2]);
        who.give(install.facts.bundlePath);
        InstallRun(install, who).killAfter(std::chrono::microseconds(moment(random)));
        const QByteArray agent = fileBytes(path);
        ASSERT_TRUE(agent == agents[0] || agent == agents[1])
            << "after kill " << kill << " the agent holds " << agent.size() << " bytes of something else";
    }

    install.writeInfo(TempInstall::kIdentifier, builds[0]);
    who.give(install.root());
    EXPECT_EQ(InstallRun(install, who).finish(), 0);
    EXPECT_EQ(fileBytes(path), agents[0]);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

} // namespace

// SIGKILL at any moment of `--install` under the real service manager, while
// every run moves the agent to another build: the next install, whatever the
// kill left running, ends with that build's job running, alone.
TEST(InstallKillTest, AfterAnyKillTheNextInstallRunsTheNewBuild)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "runs the installer as an account it creates, which takes root";
    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    const RunAs who {&user};

    TempInstall install;
    install.facts.home = user.home();
    install.facts.uid = user.uid();
    const QString bin = install.facts.bundlePath + QStringLiteral("/bin");
    for (const QString &program : {QStringLiteral("zorva-connector"), QStringLiteral("connector-launchctl")}) {
        QFile::remove(bin + u'/' + program);
        ASSERT_TRUE(QFile::copy(builtBundle() + QStringLiteral("/bin/") + program, bin + u'/' + program));
    }
    // The job: a node that only waits, for a script that only has to be there.
    QFile node(bin + QStringLiteral("/node-x64"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.write("#!/bin/sh\nexec sleep 600\n");
    node.close();
    QFile script(install.facts.resourcePath + QStringLiteral("/connector/connector.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    for (const QString &program : {QStringLiteral("zorva-connector"), QStringLiteral("connector-launchctl"), QStringLiteral("node-x64")})
        QFile::setPermissions(bin + u'/' + program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::chmod(QFile::encodeName(install.root()).constData(), 0755);
    const QString statePath = user.home() + QStringLiteral("/.local/state/zorva-launchctl/") + TempInstall::kIdentifier
        + QStringLiteral(".state");

    const QStringList builds {QStringLiteral("41"), QStringLiteral("42")};
    qint64 longestRun = 0;
    for (const QString &build : builds) {
        const qint64 took = timedInstall(install, who, build);
        ASSERT_GE(took, 0);
        longestRun = std::max(longestRun, took);
        ASSERT_TRUE(eventually([&] { return runningBuilds(user) == QStringList {build}; }));
    }

    std::mt19937 random(20261217);
    std::uniform_int_distribution<qint64> moment(0, longestRun);
    for (int kill = 0; kill < 30; ++kill) {
        const QString &build = builds[kill % 2];
        install.writeInfo(TempInstall::kIdentifier, build);
        who.give(install.facts.bundlePath);
        InstallRun(install, who).killAfter(std::chrono::microseconds(moment(random)));
        ASSERT_TRUE(eventually([&] { return supervisorsSettled(user, statePath); })) << "after kill " << kill;
        ASSERT_EQ(InstallRun(install, who).finish(), 0) << "after kill " << kill;
        ASSERT_TRUE(eventually([&] { return runningBuilds(user) == QStringList {build}; }))
            << "after kill " << kill << " the jobs run builds " << runningBuilds(user).join(u' ').toStdString();
    }
}
