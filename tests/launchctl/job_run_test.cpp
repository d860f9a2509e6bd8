#include "launchctl_fixture.h"
#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QList<QByteArray> procList(pid_t pid, const char *entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    bytes.chop(1);  // the entries end with NUL
    return bytes.split('\0');
}

// When the process was forked, in clock ticks since boot.
std::optional<long long> startTicks(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which ends at the last ")": state is field 3, starttime field 22.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    return fields[19].toLongLong();
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(LaunchctlTest, RunsTheProgramArgumentsAsGivenWithOnlyItsOwnEnvironment)
{
    const QString outLog = m_work + QStringLiteral("/out.log");
    const QString errLog = m_work + QStringLiteral("/err.log");
    {
        QFile earlier(outLog);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    const QStringList extra {QStringLiteral("two words"), QStringLiteral("$HOME"), QStringLiteral("*"), QString()};
    bootstrap(QStringLiteral("test.run"), jobPlist(QStringLiteral("test.run"), extra).get());
    const std::optional<pid_t> job = waitForStart(1);
    ASSERT_TRUE(job);

    // The kernel runs the script through its interpreter; the arguments follow untouched.
    QList<QByteArray> expectedArguments {"/bin/sh", QFile::encodeName(m_script)};
    for (const QString &argument : extra)
        expectedArguments.append(argument.toUtf8());
    EXPECT_EQ(procList(*job, "cmdline"), expectedArguments);

    const struct passwd *user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    QList<QByteArray> expectedEnvironment {
        "GREETING=" + QStringLiteral("你好 $HOME *").toUtf8(),
        "HOME=" + QFile::encodeName(m_home),
        "LANG=C.UTF-8",
        "LOGNAME=" + QByteArray(user->pw_name),
        "PATH=/usr/bin:/bin",
        "USER=" + QByteArray(user->pw_name),
        "ZORVA_TEST_STARTS=" + QFile::encodeName(m_starts),
    };
    QList<QByteArray> environment = procList(*job, "environ");
    std::sort(environment.begin(), environment.end());
    EXPECT_EQ(environment, expectedEnvironment);

    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(*job)), m_work);

    const QByteArray outLine = "out line from " + QByteArray::number(*job) + '\n';
    const QByteArray errLine = "err line from " + QByteArray::number(*job) + '\n';
    EXPECT_TRUE(eventually([&] { return fileText(outLog) == "earlier\n" + outLine; })) << fileText(outLog).toStdString();
    EXPECT_TRUE(eventually([&] { return fileText(errLog) == errLine; })) << fileText(errLog).toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(errLog).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_EQ(printed(QStringLiteral("test.run"), "pid"), job);
    ASSERT_EQ(::stat(QFile::encodeName(stateFolder()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(LaunchctlTest, RestartsAnEndedJobNoSoonerThanTheThrottleInterval)
{
    plistfile::Ptr job = jobPlist(QStringLiteral("test.restart"));
    plist_dict_set_item(job.get(), "ThrottleInterval", plist_new_uint(2));
    bootstrap(QStringLiteral("test.restart"), job.get());
    const std::optional<pid_t> first = waitForStart(1);
    ASSERT_TRUE(first);
    const std::optional<long long> firstStart = startTicks(*first);
    ASSERT_TRUE(firstStart);
    // Ended at once, it would come back at once were it not for the throttle.
    ASSERT_EQ(::kill(*first, SIGKILL), 0);

    const std::optional<pid_t> second = waitForStart(2);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    const std::optional<long long> secondStart = startTicks(*second);
    ASSERT_TRUE(secondStart);
    // Start times are whole ticks, rounded down, so one tick less may show.
    EXPECT_GE(*secondStart - *firstStart, 2 * ::sysconf(_SC_CLK_TCK) - 1);
    EXPECT_TRUE(eventually([&] { return printed(QStringLiteral("test.restart"), "pid") == second; }));
}

namespace {

QByteArray statusField(pid_t pid, const char *field)
{
    for (const QByteArray &line : fileText(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed();
    }
    return {};
}

// Where each open descriptor of pid leads, but for those it opened itself.
QMap<int, QString> descriptors(pid_t pid, const QString &ownFile)
{
    QMap<int, QString> open;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(folder + QLatin1Char('/') + entry);
        if (target != ownFile)
            open.insert(entry.toInt(), target);
    }
    return open;
}

} // namespace

// Started by a caller that ignores signals and holds a descriptor of its own:
// the supervisor is connector-launchctl itself, named for what it does, in a
// session of its own; neither it nor the job inherits the caller's
// descriptors or ignored signals, and the job starts with no signal blocked.
TEST_F(LaunchctlTest, TheSupervisorIsItsOwnProgramAndTheJobStartsClean)
{
    const QString label = QStringLiteral("test.clean");
    m_labels.append(label);
    const QString plist = writePlist(jobPlist(label).get(), m_root.filePath(QStringLiteral("clean.plist")));
    const CommandResult loaded = run({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                QStringLiteral("trap '' TERM HUP PIPE; exec 7<\"$0\"; exec \"$0\" \"$@\""),
                                m_launchctl, QStringLiteral("bootstrap"), domain(), plist});
    ASSERT_EQ(loaded.status, 0) << loaded.err.toStdString();
    const std::optional<pid_t> job = waitForStart(1);
    const std::optional<pid_t> supervisor = printed(label, "supervisor");
    ASSERT_TRUE(job && supervisor);

    const QList<QByteArray> expectedCommand {QFile::encodeName(QFileInfo(m_launchctl).canonicalFilePath()),
                                             "supervise", domain().toUtf8(), label.toUtf8(), QFile::encodeName(plist)};
    EXPECT_EQ(procList(*supervisor, "cmdline"), expectedCommand);
    EXPECT_NE(::getsid(*supervisor), ::getsid(0));
    EXPECT_NE(::getsid(*supervisor), *supervisor) << "a session leader could acquire a controlling terminal";
    const QMap<int, QString> nullStreams {{0, QStringLiteral("/dev/null")}, {1, QStringLiteral("/dev/null")},
                                          {2, QStringLiteral("/dev/null")}};
    // The supervisor holds the job's record open; the job's shell, its script.
    EXPECT_EQ(descriptors(*supervisor, m_accountHome + QStringLiteral("/.local/state/zorva-launchctl/test.clean.lock")), nullStreams);
    EXPECT_EQ(statusField(*supervisor, "SigIgn"), "0000000000000000");

    EXPECT_EQ(statusField(*job, "SigIgn"), "0000000000000000");
    EXPECT_EQ(statusField(*job, "SigBlk"), "0000000000000000");
    const QMap<int, QString> jobStreams {{0, QStringLiteral("/dev/null")}, {1, m_work + QStringLiteral("/out.log")},
                                         {2, m_work + QStringLiteral("/err.log")}};
    EXPECT_EQ(descriptors(*job, m_script), jobStreams);
}

// A job whose script is gone (its package removed) is not retried for ever:
// the supervisor ends at the next restart it would make, and a bootstrap of
// it fails, as a unit whose condition fails stays inactive.
TEST_F(LaunchctlTest, ASupervisorWhoseScriptIsGoneEnds)
{
    const QString label = QStringLiteral("test.removed");
    bootstrap(label, jobPlist(label).get());
    const std::optional<pid_t> job = waitForStart(1);
    const std::optional<pid_t> supervisor = printed(label, "supervisor");
    ASSERT_TRUE(job && supervisor);

    ASSERT_TRUE(QFile::remove(m_script));
    ::kill(-*job, SIGKILL);
    EXPECT_TRUE(eventually([&] { return ::kill(*supervisor, 0) != 0; }));
    EXPECT_NE(launchctl({QStringLiteral("print"), target(label)}).status, 0);
    EXPECT_EQ(starts().size(), 1u);

    const CommandResult again = launchctl({QStringLiteral("bootstrap"), domain(), m_root.filePath(label + QStringLiteral(".plist"))});
    EXPECT_NE(again.status, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("missing"))) << again.err.toStdString();
    EXPECT_NE(launchctl({QStringLiteral("print"), target(label)}).status, 0);
}
