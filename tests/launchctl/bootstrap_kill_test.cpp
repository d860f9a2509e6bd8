#include "launchctl_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace {

constexpr int kKills = 100;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every process still running a command line that names folder: what a
// killed bootstrap may have left behind.
void killLeftovers(const QString &folder)
{
    const QByteArray mark = QFile::encodeName(folder);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number && pid != ::getpid() && fileBytes(QStringLiteral("/proc/%1/cmdline").arg(entry)).contains(mark))
            ::kill(pid, SIGKILL);
    }
}

} // namespace

// SIGKILL at any moment of a bootstrap that points the autostart entry at
// the other of two property lists: the entry is one of the two, whole, or
// not there yet; never empty or cut off. Right after each kill, with the
// killed bootstrap's supervisor perhaps still starting, the installer's
// refresh (print, and bootout and bootstrap unless loaded) ends with the
// killed bootstrap's job running. A bootstrap left alone still works.
TEST_F(LaunchctlTest, KilledBootstrapLeavesTheAutostartEntryWhole)
{
    const QString label = QStringLiteral("test.killed");
    m_labels.append(label);
    const QList<QByteArray> builds {"first build", "second build"};
    const QStringList plists {
        writePlist(jobPlist(label, {QString::fromUtf8(builds[0])}).get(), m_root.filePath(QStringLiteral("first.plist"))),
        writePlist(jobPlist(label, {QString::fromUtf8(builds[1])}).get(), m_root.filePath(QStringLiteral("second.plist")))};
    QList<QByteArray> entries;
    qint64 longestRun = 0;
    for (const QString &plist : plists) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
        longestRun = std::max(longestRun, clock.nsecsElapsed() / 1000);
        entries << fileBytes(autostartFile(label));
        ASSERT_EQ(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
    }
    ASSERT_NE(entries[0], entries[1]);

    std::mt19937 random(20261216);
    std::uniform_int_distribution<qint64> moment(0, longestRun);
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess bootstrap;
        start(bootstrap, {m_launchctl, QStringLiteral("bootstrap"), domain(), plists[kill % 2]});
        bootstrap.waitForStarted();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid_t(bootstrap.processId()), SIGKILL);
        bootstrap.waitForFinished(30000);
        const QByteArray entry = fileBytes(autostartFile(label));
        const bool absent = !QFile::exists(autostartFile(label));
        ASSERT_TRUE(absent || entry == entries[0] || entry == entries[1])
            << "after kill " << kill << " the entry holds " << entry.size() << " bytes of something else";

        if (launchctl({QStringLiteral("print"), target(label)}).status != 0) {
            launchctl({QStringLiteral("bootout"), target(label)});
            const CommandResult refreshed = launchctl({QStringLiteral("bootstrap"), domain(), plists[kill % 2]});
            ASSERT_EQ(refreshed.status, 0) << "after kill " << kill << ": " << refreshed.err.toStdString();
        }
        ASSERT_TRUE(eventually([&] {
            const std::optional<pid_t> job = printed(label, "pid");
            return job && fileBytes(QStringLiteral("/proc/%1/cmdline").arg(*job)).contains(builds[kill % 2]);
        })) << "after kill " << kill << " the job of " << plists[kill % 2].toStdString() << " does not run";
        launchctl({QStringLiteral("bootout"), target(label)});
    }
    killLeftovers(m_root.path());

    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plists[0]}).status, 0);
    EXPECT_EQ(fileBytes(autostartFile(label)), entries[0]);
    EXPECT_EQ(launchctl({QStringLiteral("print"), target(label)}).status, 0);
}
