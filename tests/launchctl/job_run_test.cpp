#include "launchctl_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
