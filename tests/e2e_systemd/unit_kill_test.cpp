#include "systemd_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kKills = 40;

} // namespace

// SIGKILL at any moment of a bootstrap that moves the unit to the other of
// two builds: the unit file is always one of the two, whole, and the next
// install of that build ends with its connector running, alone, whatever the
// kill left running.
TEST_F(SystemdEndToEnd, KilledBootstrapsLeaveTheUnitWholeAndTheNextInstallWorks)
{
    const QStringList builds {QStringLiteral("111111"), QStringLiteral("222222")};
    QList<QByteArray> agents;
    QList<QByteArray> units;
    for (const QString &build : builds) {
        setBuild(build);
        const CommandResult installed = install();
        ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
        agents << fileBytes(agentPath(m_facts));
        units << fileBytes(m_unitFile);
    }
    ASSERT_NE(units[0], units[1]);

    // A bootstrap that rewrites the unit, timed, to know when a kill can land.
    const auto runBootstrap = [&](int build) {
        QFile agent(agentPath(m_facts));
        EXPECT_TRUE(agent.open(QIODevice::WriteOnly | QIODevice::Truncate));
        agent.write(agents[build]);
        agent.close();
        auto process = std::make_unique<QProcess>();
        // The account's commands become the command itself, so the pid killed
        // is connector-launchctl's own.
        process->setWorkingDirectory(m_user.folder());
        m_user.start(*process, {},
                     {m_bundle + QStringLiteral("/bin/connector-launchctl"), QStringLiteral("bootstrap"),
                      QStringLiteral("gui/%1").arg(m_user.uid()), agentPath(m_facts)});
        process->waitForStarted();
        return process;
    };
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> timed = runBootstrap(0);
    ASSERT_TRUE(timed->waitForFinished(60000));
    ASSERT_EQ(timed->exitCode(), 0);
    ASSERT_EQ(fileBytes(m_unitFile), units[0]);
    const qint64 bootstrapMicroseconds = clock.nsecsElapsed() / 1000;

    std::mt19937 random(20261216);
    std::uniform_int_distribution<qint64> moment(0, bootstrapMicroseconds);
    for (int kill = 0; kill < kKills; ++kill) {
        std::unique_ptr<QProcess> bootstrap = runBootstrap((kill + 1) % 2);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        bootstrap->kill();
        bootstrap->waitForFinished(60000);
        const QByteArray unit = fileBytes(m_unitFile);
        ASSERT_TRUE(unit == units[0] || unit == units[1])
            << "after kill " << kill << " the unit holds " << unit.size() << " bytes of something else";

        const int build = (kill + 1) % 2;
        setBuild(builds[build]);
        const CommandResult reinstalled = install();
        ASSERT_EQ(reinstalled.status, 0) << "after kill " << kill << ": " << reinstalled.err.toStdString();
        ASSERT_EQ(fileBytes(m_unitFile), units[build]) << "after kill " << kill;
        ASSERT_TRUE(eventually([&] { return connectorBuilds() == QStringList {builds[build]}; }))
            << "after kill " << kill << " the connectors run builds " << connectorBuilds().join(u' ').toStdString();
    }

    // Whichever build the kills left the unit at, an install ends in a
    // working service.
    const CommandResult installed = install();
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    const QByteArray unit = fileBytes(m_unitFile);
    EXPECT_TRUE(unit == units[0] || unit == units[1]);
    EXPECT_TRUE(documentWithin(15s));
    EXPECT_EQ(print(), 0);
    EXPECT_EQ(connectors(), 1);
}
