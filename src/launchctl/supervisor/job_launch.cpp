/*
 * Starts the process of a job. The constructor turns the description into byte strings and a
 * command, and start forks: the parent gets the pid, while the child opens its logs, sets itself
 * up through becomeChild, changes folder and becomes the program. A child that cannot get that far
 * ends in fail, so the parent learns of it from the exit status and not from the result of start.
 */
#include "job_launch.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Exit statuses of a job process that could not become the job, as sysexits.h names them.
constexpr int kCannotCreateLog = 73;
constexpr int kNoWorkingDirectory = 78;
constexpr int kCannotExecute = 127;

QByteArray logPath(const QString &path)
{
    return path.isEmpty() ? QByteArrayLiteral("/dev/null") : QFile::encodeName(path);
}

// Appending keeps earlier output and lets both streams name the same file without overwriting each
// other. The mode applies only when the file is created.
int openLog(const QByteArray &path)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0600);
}

QStringList environmentList(const QMap<QString, QString> &environment)
{
    QStringList variables;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        variables.append(it.key() + QLatin1Char('=') + it.value());
    return variables;
}

} // namespace

JobLaunch::JobLaunch(const JobDescription &job, const QMap<QString, QString> &environment)
    : m_command(job.programArguments.value(0), job.programArguments.mid(1), environmentList(environment))
    , m_workingDirectory(QFile::encodeName(job.workingDirectory))
    , m_standardOut(logPath(job.standardOutPath))
    , m_standardError(logPath(job.standardErrorPath))
{
}

Result<pid_t> JobLaunch::start() const
{
    // Taken before the fork, because getppid in the child would name another process if the parent
    // had already ended.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return Failure(QStringLiteral("cannot fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (pid > 0) {
        // Both sides set the group, so it exists before either goes on.
        ::setpgid(pid, pid);
        return pid;
    }

    // The error log comes first so that later failures have a place to be reported. If it cannot
    // be opened, the message goes to the standard error inherited from the parent.
    const int err = openLog(m_standardError);
    if (err < 0)
        fail(m_standardError.constData(), errno, kCannotCreateLog);
    const int out = openLog(m_standardOut);
    // Saved because the calls before the report below may change errno. The report waits until
    // becomeChild has been given the error log, and the null device stands in for the missing
    // output until then.
    const int outError = errno;
    ChildSetup setup;
    setup.output = out < 0 ? ChildSetup::kNullDevice : out;
    setup.error = err;
    setup.grouping = ChildSetup::Grouping::OwnGroup;
    becomeChild(setup, parent);
    if (out < 0)
        fail(m_standardOut.constData(), outError, kCannotCreateLog);
    if (::chdir(m_workingDirectory.constData()) != 0)
        fail(m_workingDirectory.constData(), errno, kNoWorkingDirectory);
    ::execve(m_command.program(), m_command.argv(), m_command.envp());
    // Reached only when execve failed, since on success it does not return.
    fail(m_command.program(), errno, kCannotExecute);
}

// Writes straight to the descriptor and leaves through _exit, so that exit handlers and buffered
// output copied from the parent do not run or appear a second time in the child.
void JobLaunch::fail(const char *what, int error, int status) const
{
    const char *reason = std::strerror(error);
    const char *parts[] = {"connector-launchctl: ", what, ": ", reason, "\n"};
    for (const char *part : parts) {
        if (::write(STDERR_FILENO, part, std::strlen(part)) < 0)
            break;
    }
    ::_exit(status);
}
