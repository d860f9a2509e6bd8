#include "connector_probe.h"
#include "file_mark.h"
#include "install_facts.h"
#include "installer.h"
#include "plist_file.h"
#include "unprivileged_user.h"
#include "user_manager_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()> &check, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(100);
    }
    return true;
}

class SystemdEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "starts a systemd user manager for an unprivileged user it creates, which takes root";
        const QString bundle = qEnvironmentVariable("ZORVA_BUNDLE_DIR");
        ASSERT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/bin/zorva-connector"))) << "ZORVA_BUNDLE_DIR: " << bundle.toStdString();
        ASSERT_FALSE(somethingListens()) << "port 8093 on 127.0.0.1 is already taken; stop whatever listens there and run again";
        const std::optional<QString> problem = UnprivilegedUser::prepare(m_user);
        ASSERT_FALSE(problem) << problem->toStdString();
        // What means something in a unit file and may stand in a program's path: blanks, specifiers.
        const std::optional<QString> copy = m_user.copyIn(bundle, QStringLiteral("Zorva 随行 100%.bundle"));
        ASSERT_TRUE(copy);
        m_bundle = *copy;
        m_executable = m_bundle + QStringLiteral("/bin/zorva-connector");

        m_session = std::make_unique<UserManagerSession>(m_user);
        if (const std::optional<QString> reason = m_session->start())
            GTEST_SKIP() << "no systemd user manager can run here: " << reason->toStdString();
        m_user.setRuntimeDirectory(m_session->runtimeDirectory());
        // Made in place: a temporary would clean up at once.
        m_cleanup.reset(new UserCleanup {m_user, m_executable});

        m_facts.home = m_user.home();
        m_facts.uid = m_user.uid();
        m_facts.bundleIdentifier = plistfile::stringValue(
            plistfile::readDictionary(m_bundle + QStringLiteral("/Info.plist")).get(), "CFBundleIdentifier");
        ASSERT_TRUE(m_facts.bundleIdentifier);
        m_unit = *m_facts.bundleIdentifier + QStringLiteral(".service");
        m_unitFile = m_user.home() + QStringLiteral("/.config/systemd/user/") + m_unit;
        m_wantsLink = m_user.home() + QStringLiteral("/.config/systemd/user/default.target.wants/") + m_unit;
        m_autostart = m_user.home() + QStringLiteral("/.config/autostart/") + *m_facts.bundleIdentifier + QStringLiteral(".desktop");
    }

    void TearDown() override
    {
        // The uninstall needs the manager, so it goes first.
        m_cleanup.reset();
        m_session.reset();
    }

    CommandResult install() { return m_user.run({m_executable, QStringLiteral("--install")}); }

    int launchctl(const QStringList &arguments)
    {
        return m_user.run(QStringList {m_bundle + QStringLiteral("/bin/connector-launchctl")} + arguments).status;
    }
    int print() { return launchctl({QStringLiteral("print"), serviceTarget(m_facts)}); }
    // What the autostart entry or a login runs: the agent bootstrapped as it is.
    int bootstrap() { return launchctl({QStringLiteral("bootstrap"), QStringLiteral("gui/%1").arg(m_user.uid()), agentPath(m_facts)}); }

    QMap<QString, QString> unitState()
    {
        const CommandResult shown = m_user.run({QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("show"), m_unit,
                                                QStringLiteral("-p"), QStringLiteral("ActiveState"), QStringLiteral("-p"),
                                                QStringLiteral("UnitFileState"), QStringLiteral("-p"), QStringLiteral("MainPID"),
                                                QStringLiteral("-p"), QStringLiteral("NRestarts")});
        QMap<QString, QString> state;
        for (const QString &line : shown.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            state.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        return state;
    }

    // The user's processes that run the connector script.
    int connectors() const
    {
        int count = 0;
        for (pid_t pid : m_user.processes()) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("connector.js"))
                ++count;
        }
        return count;
    }

    void setBuild(const QString &build)
    {
        const QString path = m_bundle + QStringLiteral("/Info.plist");
        plistfile::Ptr info = plistfile::readDictionary(path);
        ASSERT_TRUE(info);
        plist_dict_set_item(info.get(), "ConnectorBuild", plist_new_string(build.toUtf8().constData()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(plistfile::toXml(info.get()).value_or(QByteArray()));
    }

    UnprivilegedUser m_user;
    std::unique_ptr<UserManagerSession> m_session;
    std::unique_ptr<UserCleanup> m_cleanup;
    QString m_bundle;
    QString m_executable;
    InstallFacts m_facts;
    QString m_unit;
    QString m_unitFile;
    QString m_wantsLink;
    QString m_autostart;
};

} // namespace

TEST_F(SystemdEndToEnd, TheServiceIsAnEnabledUnitThatOutlivesCrashesAndLoginsUntilUninstalled)
{
    const CommandResult installed = install();
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    ASSERT_TRUE(documentWithin(15s)) << "no valid document within 15 seconds";
    QMap<QString, QString> state = unitState();
    EXPECT_EQ(state.value(QStringLiteral("ActiveState")), QStringLiteral("active"));
    EXPECT_EQ(state.value(QStringLiteral("UnitFileState")), QStringLiteral("enabled"));
    const std::optional<FileMark> agent = mark(agentPath(m_facts));
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->mode, 0600u);
    const std::optional<FileMark> unit = mark(m_unitFile);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->mode, 0600u);
    EXPECT_FALSE(QFileInfo::exists(m_autostart)) << "systemd starts the job at login, no autostart entry is needed";
    EXPECT_EQ(print(), 0);
    EXPECT_EQ(connectors(), 1);

    // Installed again, and bootstrapped again as at a login: nothing is rewritten or restarted.
    const QString mainPid = state.value(QStringLiteral("MainPID"));
    const QString restarts = state.value(QStringLiteral("NRestarts"));
    EXPECT_EQ(install().status, 0);
    EXPECT_EQ(bootstrap(), 0);
    state = unitState();
    EXPECT_EQ(state.value(QStringLiteral("MainPID")), mainPid);
    EXPECT_EQ(state.value(QStringLiteral("NRestarts")), restarts);
    EXPECT_EQ(mark(m_unitFile), unit);
    EXPECT_EQ(mark(agentPath(m_facts)), agent);

    // A crash: back after the ten-second throttle.
    ASSERT_EQ(::kill(static_cast<pid_t>(mainPid.toInt()), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return unitState().value(QStringLiteral("NRestarts")).toInt() == restarts.toInt() + 1; }, 20s));
    EXPECT_TRUE(documentWithin(10s));

    // A logout ends the manager and its units; the next login brings the service back.
    m_session->stop();
    EXPECT_FALSE(somethingListens());
    ASSERT_FALSE(m_session->start());
    EXPECT_TRUE(documentWithin(15s)) << "the service did not come back with the manager";

    const CommandResult removed = m_user.run({m_executable, QStringLiteral("--uninstall")});
    EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_unitFile));
    EXPECT_FALSE(QFileInfo::exists(m_wantsLink) || QFileInfo(m_wantsLink).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(agentPath(m_facts)));
    EXPECT_EQ(connectors(), 0);
    EXPECT_FALSE(somethingListens());
    EXPECT_NE(print(), 0);
}

TEST_F(SystemdEndToEnd, ANewBuildRewritesTheUnitAndRestartsTheService)
{
    ASSERT_EQ(install().status, 0);
    ASSERT_TRUE(documentWithin(15s));
    const QString before = unitState().value(QStringLiteral("MainPID"));

    setBuild(QStringLiteral("987654"));
    const CommandResult installed = install();
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    QFile unit(m_unitFile);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unit.readAll().contains("Environment=\"ZORVA_MOBILE_BUNDLE_BUILD=987654\""));
    EXPECT_NE(unitState().value(QStringLiteral("MainPID")), before);
    EXPECT_TRUE(documentWithin(15s));
    EXPECT_EQ(connectors(), 1);
}

TEST_F(SystemdEndToEnd, MovingBetweenEnginesLeavesExactlyOneService)
{
    const QString session = m_user.runtimeDirectory();
    // A shell without XDG_RUNTIME_DIR (su, cron) gets our supervisor.
    m_user.setRuntimeDirectory(QString());
    ASSERT_EQ(install().status, 0);
    ASSERT_TRUE(documentWithin(15s));
    EXPECT_TRUE(QFileInfo::exists(m_autostart));
    EXPECT_FALSE(QFileInfo::exists(m_unitFile));
    EXPECT_EQ(connectors(), 1);

    // The desktop session's login bootstraps it under systemd: the supervisor lets go.
    m_user.setRuntimeDirectory(session);
    ASSERT_EQ(bootstrap(), 0);
    EXPECT_EQ(unitState().value(QStringLiteral("ActiveState")), QStringLiteral("active"));
    EXPECT_FALSE(QFileInfo::exists(m_autostart));
    EXPECT_TRUE(documentWithin(15s));
    EXPECT_EQ(connectors(), 1);

    // And back: the shell without a runtime folder still finds the unit and takes the job from it.
    m_user.setRuntimeDirectory(QString());
    ASSERT_EQ(bootstrap(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_unitFile));
    EXPECT_FALSE(QFileInfo(m_wantsLink).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(m_autostart));
    EXPECT_TRUE(documentWithin(15s));
    EXPECT_EQ(connectors(), 1);
    EXPECT_EQ(print(), 0);
    m_user.setRuntimeDirectory(session);
    EXPECT_EQ(print(), 0);
    EXPECT_NE(unitState().value(QStringLiteral("ActiveState")), QStringLiteral("active"));
}
