/*
 * Runs connector-launchctl as a child process on a throwaway account home, so tests can load real
 * jobs away from the account's own records. SetUp lays out the temporary tree, and commands go
 * through start, which wraps them in a mount namespace where that tree's home covers the
 * account's. bootstrap writes a property list and loads it; the job script then appends its pid to
 * a file that starts, waitForStart and TearDown read back. Labels gathered by bootstrap tell
 * TearDown what to boot out.
 */
#include "launchctl_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records each start, writes one line to each log, optionally leaves a child in
// its group that ignores SIGTERM, and waits (bounded) to be stopped.
const char kScript[] = R"(#!/bin/sh
echo "$$" >> "$ZORVA_TEST_STARTS"
echo "out line from $$"
echo "err line from $$" >&2
if [ -n "$ZORVA_TEST_STUBBORN" ]; then
  sh -c 'trap "" TERM; exec sleep 30' &
fi
sleep 30
)";

} // namespace

void LaunchctlTest::SetUp()
{
    // GTEST_SKIP leaves SetUp here, yet TearDown still runs; with no labels and no starts file it
    // has nothing to stop.
    if (::geteuid() != 0)
        GTEST_SKIP() << "connector-launchctl keeps its records under the account's home; the tests give it a "
                        "temporary one in a private mount namespace, which takes root";
    const struct passwd *account = ::getpwuid(::getuid());
    // This path becomes the mount point in start, and mount would resolve a relative one against
    // the working directory.
    ASSERT_TRUE(account && QDir::isAbsolutePath(QFile::decodeName(account->pw_dir)));
    m_accountHome = QFile::decodeName(account->pw_dir);
    ASSERT_TRUE(m_root.isValid());
    m_home = m_root.filePath(QStringLiteral("home"));
    m_runtime = m_root.filePath(QStringLiteral("run"));
    m_work = m_root.filePath(QStringLiteral("work folder"));
    ASSERT_TRUE(QDir().mkpath(m_home));
    ASSERT_TRUE(QDir().mkpath(m_work));
    ASSERT_EQ(::mkdir(QFile::encodeName(m_runtime).constData(), 0700), 0);
    // Inside, the account's home is the test's, which hides the real one and
    // with it a build tree that lives there: the program runs from a copy.
    m_launchctl = m_root.filePath(QStringLiteral("connector-launchctl"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVA_LAUNCHCTL), m_launchctl));
    ASSERT_TRUE(QFile::setPermissions(m_launchctl, QFile::ReadOwner | QFile::ExeOwner));
    m_script = m_root.filePath(QStringLiteral("job.sh"));
    m_starts = m_root.filePath(QStringLiteral("starts"));
    QFile script(m_script);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kScript);
    // Closing flushes the text, and Linux refuses to execute a file still open for writing.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void LaunchctlTest::TearDown()
{
    for (const QString &label : std::as_const(m_labels)) {
        // Asked before bootout, since print may have nothing to report for the label afterwards.
        const std::optional<pid_t> supervisor = printed(label, "supervisor");
        launchctl({QStringLiteral("bootout"), target(label)});
        if (supervisor)
            ::kill(*supervisor, SIGKILL);
    }
    // Supervisors go first, so none can restart a job killed here, and the starts file is read
    // last to include late restarts. The negative pid signals the whole group the job leads, which
    // reaches the stubborn child; SIGKILL cannot be ignored.
    for (pid_t job : starts())
        ::kill(-job, SIGKILL);
}

void LaunchctlTest::start(QProcess &process, const QStringList &command, const QString &workingDirectory) const
{
    // Built from nothing rather than from the system environment, so the program sees just what is
    // inserted here.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), m_home);
    if (m_runtimeSet)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("ZORVA_TEST_CALLER_ONLY"), QStringLiteral("1"));
    if (!m_configHome.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configHome);
    // The account's home, as the password database gives it, is the test's
    // home inside: every run sees the same temporary records, and the
    // supervisor started by one keeps seeing them.
    const QStringList privateHome {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                   QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                   QStringLiteral("mount --bind -- \"$1\" \"$2\" && shift 2 && exec \"$@\""),
                                   QStringLiteral("sh"), m_home, m_accountHome};
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral("unshare"));
    // After -c, sh takes the word following the script as $0, so $1 is m_home and $2 is
    // m_accountHome; shift 2 leaves the command as "$@", each argument still one word. The &&
    // chain keeps the command from running on the real home when the mount fails. exec replaces
    // the shell, so QProcess sees the command's own exit status.
    process.setArguments(privateHome + command);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start();
}

CommandResult LaunchctlTest::run(const QStringList &command, const QString &workingDirectory) const
{
    QProcess process;
    start(process, command, workingDirectory);
    return awaitCommand(process, 30000);
}

CommandResult LaunchctlTest::launchctl(const QStringList &arguments, const QString &workingDirectory) const
{
    return run(QStringList {m_launchctl} + arguments, workingDirectory);
}

QString LaunchctlTest::domain() const
{
    return QStringLiteral("gui/%1").arg(::getuid());
}

plistfile::Ptr LaunchctlTest::jobPlist(const QString &label, const QStringList &extraArguments) const
{
    // A libplist container takes ownership of nodes put into it, so only the root needs an owner;
    // arguments and environment are freed with it once attached.
    plistfile::Ptr job(plist_new_dict());
    plist_dict_set_item(job.get(), "Label", plist_new_string(label.toUtf8().constData()));
    plist_t arguments = plist_new_array();
    plist_array_append_item(arguments, plist_new_string(m_script.toUtf8().constData()));
    for (const QString &argument : extraArguments)
        plist_array_append_item(arguments, plist_new_string(argument.toUtf8().constData()));
    plist_dict_set_item(job.get(), "ProgramArguments", arguments);
    plist_dict_set_item(job.get(), "WorkingDirectory", plist_new_string(m_work.toUtf8().constData()));
    plist_t environment = plist_new_dict();
    plist_dict_set_item(environment, "PATH", plist_new_string("/usr/bin:/bin"));
    plist_dict_set_item(environment, "ZORVA_TEST_STARTS", plist_new_string(m_starts.toUtf8().constData()));
    // Non-ASCII text, $ and * would come out changed if the value were expanded by a shell or lost
    // its UTF-8 encoding.
    plist_dict_set_item(environment, "GREETING", plist_new_string("你好 $HOME *"));
    plist_dict_set_item(job.get(), "EnvironmentVariables", environment);
    plist_dict_set_item(job.get(), "RunAtLoad", plist_new_bool(1));
    plist_dict_set_item(job.get(), "KeepAlive", plist_new_bool(1));
    plist_dict_set_item(job.get(), "ThrottleInterval", plist_new_uint(1));
    plist_dict_set_item(job.get(), "StandardOutPath", plist_new_string((m_work + QStringLiteral("/out.log")).toUtf8().constData()));
    plist_dict_set_item(job.get(), "StandardErrorPath", plist_new_string((m_work + QStringLiteral("/err.log")).toUtf8().constData()));
    return job;
}

QString LaunchctlTest::writePlist(plist_t node, const QString &path) const
{
    QFile file(path);
    // EXPECT, because ASSERT cannot return from a function that yields a value. The path comes
    // back even after a failure, and a node that cannot be converted leaves an empty file.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(plistfile::toXml(node).value_or(QByteArray()));
    return path;
}

void LaunchctlTest::bootstrap(const QString &label, plist_t node)
{
    // Recorded before the attempt, so TearDown also cleans up after a bootstrap that fails
    // halfway.
    m_labels.append(label);
    const QString path = writePlist(node, m_root.filePath(label + QStringLiteral(".plist")));
    const CommandResult result = launchctl({QStringLiteral("bootstrap"), domain(), path});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
}

std::vector<pid_t> LaunchctlTest::starts() const
{
    std::vector<pid_t> pids;
    QFile file(m_starts);
    // The script creates this file on its first run, so failing to open it counts as no starts
    // yet.
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Each line ends in a newline, so "12\n34\n" splits into "12", "34" and an empty piece to
        // drop.
        if (!line.isEmpty())
            pids.push_back(static_cast<pid_t>(line.toInt()));
    }
    return pids;
}

std::optional<pid_t> LaunchctlTest::waitForStart(size_t count) const
{
    // count is 1-based and must be at least 1: for 2 this polls until two pids are listed, then
    // returns starts()[1]. The script only appends, so reading the file again cannot find fewer.
    if (!eventually([&] { return starts().size() >= count; }))
        return std::nullopt;
    return starts()[count - 1];
}

std::optional<pid_t> LaunchctlTest::printed(const QString &label, const char *field) const
{
    const CommandResult result = launchctl({QStringLiteral("print"), target(label)});
    // With MultilineOption ^ and $ match at each line: "supervisor" finds the line "supervisor =
    // 412" and yields 412. The field goes in unescaped, so it must be a plain word.
    const QRegularExpression line(QStringLiteral("^%1 = (\\d+)$").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(result.out);
    if (result.status != 0 || !match.hasMatch())
        return std::nullopt;
    return static_cast<pid_t>(match.captured(1).toInt());
}

QString LaunchctlTest::autostartFile(const QString &label) const
{
    // Follows the XDG default of .config under the home when the variable is unset. It uses
    // m_home, not the account's path, because tests look from outside the namespace, where the
    // bind mount is not visible.
    const QString config = m_configHome.isEmpty() ? m_home + QStringLiteral("/.config") : m_configHome;
    return config + QStringLiteral("/autostart/") + label + QStringLiteral(".desktop");
}
