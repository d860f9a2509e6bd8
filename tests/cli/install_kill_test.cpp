#include "temp_install.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kKills = 200;

QString builtBundle()
{
    const QString fromEnvironment = qEnvironmentVariable("ZORVA_BUNDLE_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(ZORVA_BUNDLE_DIR_DEFAULT) : fromEnvironment;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The installer refuses the superuser: run as root, the program runs as the
// unprivileged "nobody", which then owns the temporary home and bundle.
struct RunAs {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();

    static RunAs forThisTest()
    {
        RunAs who;
        if (who.uid == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            if (nobody) {
                who.uid = nobody->pw_uid;
                who.gid = nobody->pw_gid;
            }
        }
        return who;
    }

    void give(const QString &root) const
    {
        if (::getuid() != 0)
            return;
        const std::string top = QFile::encodeName(root).toStdString();
        ::lchown(top.c_str(), uid, gid);
        for (const auto &entry : std::filesystem::recursive_directory_iterator(top))
            ::lchown(entry.path().c_str(), uid, gid);
    }
};

// `zorva-connector --install` from a temporary bundle whose service manager
// is the scripted stand-in, started as who.
class InstallRun {
public:
    InstallRun(const TempInstall &install, const RunAs &who)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), install.facts.home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(install.root());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (::getuid() == 0) {
            process.setChildProcessModifier([who] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
                    ::_exit(125);
            });
        }
        process.start(install.facts.executablePath, {QStringLiteral("--install")});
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

// SIGKILL at any moment of `--install`, while every run rewrites the agent
// for another build: the agent is always one build's agent, whole. The run
// after the last kill installs the service as if nothing had happened.
TEST(InstallKillTest, AgentIsAlwaysWholeAndTheNextInstallSucceeds)
{
    TempInstall install;
    const RunAs who = RunAs::forThisTest();
    if (who.uid == 0)
        GTEST_SKIP() << "no unprivileged account to run the installer as";
    QFile::copy(builtBundle() + QStringLiteral("/bin/zorva-connector"), install.facts.executablePath);
    QFile::setPermissions(install.facts.executablePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::chmod(QFile::encodeName(install.root()).constData(), 0755);
    install.facts.uid = who.uid;
    const QString path = install.agentPath();

    const QStringList builds{QStringLiteral("41"), QStringLiteral("42")};
    QList<QByteArray> agents;
    qint64 longestRun = 0;
    for (const QString &build : builds) {
        install.writeInfo(TempInstall::kIdentifier, build);
        who.give(install.root());
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(InstallRun(install, who).finish(), 0);
        longestRun = std::max(longestRun, clock.nsecsElapsed() / 1000);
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
