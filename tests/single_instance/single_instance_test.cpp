#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The launcher's variables of a launch, as NAME=value.
using Launch = QStringList;

class SingleInstanceTest : public ::testing::Test {
protected:
    QString socket() const { return folder.filePath(QStringLiteral("zorva-connector-1000.socket")); }

    std::unique_ptr<QProcess> start(const Launch &launch = {})
    {
        auto probe = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        for (const QString &variable : launch)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        probe->setProcessEnvironment(environment);
        probe->start(QStringLiteral(PROBE), {socket()});
        return probe;
    }

    static QByteArray nextLine(QProcess &probe)
    {
        while (!probe.canReadLine()) {
            if (!probe.waitForReadyRead(10000))
                return {};
        }
        return probe.readLine().trimmed();
    }

    // A later launch: it must hand over and end at once with status 0.
    static void expectHandOver(std::unique_ptr<QProcess> later)
    {
        ASSERT_TRUE(later->waitForFinished(10000));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0);
        EXPECT_EQ(later->readAllStandardOutput().trimmed(), "handed over");
    }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, LaterLaunchesHandTheirTokenToTheFirst)
{
    const std::unique_ptr<QProcess> first = start();
    ASSERT_EQ(nextLine(*first), "listening");

    // What the first one reports: the token, then the startup id.
    const struct {
        Launch launch;
        QByteArray passed;
    } cases[] = {
        {{QStringLiteral("XDG_ACTIVATION_TOKEN=wayland-token-1")}, "[wayland-token-1] []"},
        {{QStringLiteral("DESKTOP_STARTUP_ID=x11-launch_TIME123")}, "[] [x11-launch_TIME123]"},
        {{QStringLiteral("XDG_ACTIVATION_TOKEN=gnome-1"), QStringLiteral("DESKTOP_STARTUP_ID=gnome-1")}, "[gnome-1] [gnome-1]"},
        {{}, "[] []"},
        // GNOME's ids hold spaces and the application's name.
        {{QStringLiteral("DESKTOP_STARTUP_ID=gnome-shell/Zorva 随行连接器/14380-4-vm_TIME1385965")},
         "[] [gnome-shell/Zorva 随行连接器/14380-4-vm_TIME1385965]"},
        {{QStringLiteral("XDG_ACTIVATION_TOKEN=two words ")}, "[two words ] []"},
        // Not a launcher's: a line break.
        {{QStringLiteral("XDG_ACTIVATION_TOKEN=a\nb"), QStringLiteral("DESKTOP_STARTUP_ID=a\nb")}, "[] []"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.passed.toStdString());
        expectHandOver(start(c.launch));
        EXPECT_EQ(nextLine(*first), "activated " + c.passed);
    }
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished();
}

// A killed first instance leaves its socket file behind; the next launch
// must not take it for a running window.
TEST_F(SingleInstanceTest, SocketLeftByACrashIsTakenOver)
{
    const std::unique_ptr<QProcess> crashed = start();
    ASSERT_EQ(nextLine(*crashed), "listening");
    crashed->kill();
    crashed->waitForFinished();
    ASSERT_TRUE(QFile::exists(socket()));

    const std::unique_ptr<QProcess> next = start();
    ASSERT_EQ(nextLine(*next), "listening");
    expectHandOver(start({QStringLiteral("XDG_ACTIVATION_TOKEN=after-crash")}));
    EXPECT_EQ(nextLine(*next), "activated [after-crash] []");
    next->kill();
    next->waitForFinished();
}

// Launches that start together end with exactly one listening.
TEST_F(SingleInstanceTest, SimultaneousLaunchesLeaveOneWindow)
{
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < 4; ++i)
        launches.push_back(start());
    int listening = 0;
    for (const std::unique_ptr<QProcess> &launch : launches) {
        const QByteArray line = nextLine(*launch);
        listening += line == "listening" ? 1 : 0;
        EXPECT_TRUE(line == "listening" || line == "handed over") << line.toStdString();
    }
    EXPECT_EQ(listening, 1);
    for (const std::unique_ptr<QProcess> &launch : launches) {
        launch->kill();
        launch->waitForFinished();
    }
}

// A launch while the window quits must open a window of its own, never hand
// its token to the one going away: at once when the quitting window has
// given its socket up already (the process itself lingers on), and after it
// when the launch comes while the window handles no more events.
TEST_F(SingleInstanceTest, ALaunchWhileTheWindowQuitsOpensItsOwn)
{
    for (const int gapMs : {0, 1500}) {
        SCOPED_TRACE(gapMs);
        const std::unique_ptr<QProcess> quitting = start();
        ASSERT_EQ(nextLine(*quitting), "listening");
        quitting->write("quit " + QByteArray::number(gapMs) + '\n');
        ASSERT_EQ(nextLine(*quitting), "quitting");
        if (gapMs == 0) {
            ASSERT_EQ(nextLine(*quitting), "gave up");
        }

        const std::unique_ptr<QProcess> next = start({QStringLiteral("XDG_ACTIVATION_TOKEN=during-quit")});
        EXPECT_EQ(nextLine(*next), "listening");
        EXPECT_EQ(quitting->state(), QProcess::Running);
        ASSERT_TRUE(quitting->waitForFinished(10000));
        EXPECT_EQ(quitting->exitCode(), 0);
        EXPECT_FALSE(quitting->readAllStandardOutput().contains("activated"));

        // The quitting window removed its own socket, not the new one.
        expectHandOver(start({QStringLiteral("XDG_ACTIVATION_TOKEN=after-quit")}));
        EXPECT_EQ(nextLine(*next), "activated [after-quit] []");
        next->kill();
        next->waitForFinished();
    }
}

} // namespace
