#include "systemd_fixture.h"
#include "file_mark.h"

#include <csignal>

using namespace std::chrono_literals;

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

// The manager loads a unit it has never held from its file, so the first
// install enables and starts it without a reload; a bootstrap that rewrites a
// unit the manager holds reloads it, and the new agent's environment runs.
TEST_F(SystemdEndToEnd, OnlyAManagerHoldingOtherBytesOfTheUnitIsReloaded)
{
    // A unit the manager holds (active, so never collected) and that then
    // changed on disk: the manager keeps its old bytes until it is reloaded.
    const QString mark = QStringLiteral("zorva-reload-mark.service");
    const auto writeMark = [&](const QString &description) {
        const CommandResult written = m_user.run(
            {QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("printf '[Unit]\\nDescription=%s\\n[Service]\\nType=oneshot\\nRemainAfterExit=yes\\nExecStart=/bin/true\\n' \"$1\" >\"$2\""),
             QStringLiteral("sh"), description, QFileInfo(m_unitFile).path() + QLatin1Char('/') + mark});
        ASSERT_EQ(written.status, 0) << written.err.toStdString();
    };
    const auto markStale = [&] {
        return m_user.run({QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("show"), mark,
                           QStringLiteral("-p"), QStringLiteral("NeedDaemonReload"), QStringLiteral("--value")})
                   .out.trimmed()
            == QLatin1String("yes");
    };
    ASSERT_EQ(m_user.run({QStringLiteral("mkdir"), QStringLiteral("-p"), QFileInfo(m_unitFile).path()}).status, 0);
    writeMark(QStringLiteral("loaded"));
    ASSERT_EQ(m_user.run({QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("start"), mark}).status, 0);
    ASSERT_FALSE(markStale());
    writeMark(QStringLiteral("changed on disk"));
    ASSERT_TRUE(markStale());

    const CommandResult installed = install();
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    EXPECT_TRUE(markStale()) << "the first install reloaded the manager";
    EXPECT_EQ(QFileInfo(m_wantsLink).symLinkTarget(), m_unitFile);
    EXPECT_EQ(unitState().value(QStringLiteral("UnitFileState")), QStringLiteral("enabled"));
    ASSERT_TRUE(documentWithin(15s));

    // What a login runs after the agent changed behind the running unit.
    const plistfile::Ptr agent = plistfile::readDictionary(agentPath(m_facts));
    ASSERT_TRUE(agent);
    plist_dict_set_item(plist_dict_get_item(agent.get(), "EnvironmentVariables"), "ZORVA_MOBILE_BUNDLE_BUILD",
                        plist_new_string("987654"));
    QFile file(agentPath(m_facts));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(plistfile::toXml(agent.get()).value_or(QByteArray()));
    file.close();
    ASSERT_EQ(bootstrap(), 0);
    EXPECT_FALSE(markStale()) << "the manager was not reloaded";
    EXPECT_TRUE(eventually([&] { return connectorBuilds() == QStringList {QStringLiteral("987654")}; }, 10s))
        << connectorBuilds().join(QLatin1Char(' ')).toStdString();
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

// The package's prerm, run on removal while the unit runs (here for this
// copy of the bundle): the unit stops and stays enabled, its files and the
// agent are untouched, and the next install brings the service back.
TEST_F(SystemdEndToEnd, ThePackagesRemovalStopsTheUnitAndLeavesItsFiles)
{
    ASSERT_EQ(install().status, 0);
    ASSERT_TRUE(documentWithin(15s));
    const std::optional<FileMark> agent = mark(agentPath(m_facts));
    const std::optional<FileMark> unit = mark(m_unitFile);
    ASSERT_TRUE(agent && unit);

    const CommandResult removing = runAsRoot({QStringLiteral("sh"), QStringLiteral("-c"),
                                              QStringLiteral("sed \"s|^bundle=.*|bundle='$1'|\" \"$2\" | sh -s remove"),
                                              QStringLiteral("sh"), m_bundle, QStringLiteral(ZORVA_PRERM)});
    ASSERT_EQ(removing.status, 0) << removing.err.toStdString();
    EXPECT_EQ(connectors(), 0);
    EXPECT_FALSE(somethingListens());
    const QMap<QString, QString> state = unitState();
    EXPECT_EQ(state.value(QStringLiteral("ActiveState")), QStringLiteral("inactive"));
    EXPECT_EQ(state.value(QStringLiteral("UnitFileState")), QStringLiteral("enabled"));
    EXPECT_EQ(mark(agentPath(m_facts)), agent);
    EXPECT_EQ(mark(m_unitFile), unit);

    ASSERT_EQ(install().status, 0);
    EXPECT_TRUE(documentWithin(15s));
    EXPECT_EQ(connectors(), 1);
}
