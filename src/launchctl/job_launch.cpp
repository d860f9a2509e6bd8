#include "job_launch.h"

#include <QFile>

#include <cerrno>
#include <csignal>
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

int openLog(const QByteArray &path)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0600);
}

} // namespace

JobLaunch::JobLaunch(const JobDescription &job, const QMap<QString, QString> &environment)
    : m_workingDirectory(QFile::encodeName(job.workingDirectory))
    , m_standardOut(logPath(job.standardOutPath))
    , m_standardError(logPath(job.standardErrorPath))
{
    for (const QString &argument : job.programArguments)
        m_arguments.push_back(argument.toUtf8());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        m_environment.push_back((it.key() + QLatin1Char('=') + it.value()).toUtf8());
    // The byte arrays are complete, so pointers into them stay valid.
    for (QByteArray &argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    for (QByteArray &variable : m_environment)
        m_envp.push_back(variable.data());
    m_envp.push_back(nullptr);
}

pid_t JobLaunch::start() const
{
    const pid_t pid = ::fork();
    if (pid != 0) {
        // Both sides set the group, so it exists before either goes on.
        if (pid > 0)
            ::setpgid(pid, pid);
        return pid;
    }

    ::setpgid(0, 0);
    // The supervisor takes its signals synchronously with them blocked; the
    // mask survives exec, so the job would otherwise never see SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const int err = openLog(m_standardError);
    if (err < 0)
        fail(m_standardError, errno, kCannotCreateLog);
    ::dup2(err, STDERR_FILENO);
    const int out = openLog(m_standardOut);
    if (out < 0)
        fail(m_standardOut, errno, kCannotCreateLog);
    ::dup2(out, STDOUT_FILENO);
    if (::chdir(m_workingDirectory.constData()) != 0)
        fail(m_workingDirectory, errno, kNoWorkingDirectory);
    ::execve(m_argv[0], m_argv.data(), m_envp.data());
    fail(m_arguments[0], errno, kCannotExecute);
}

void JobLaunch::fail(const QByteArray &what, int error, int status) const
{
    const char *reason = std::strerror(error);
    const char *parts[] = {"connector-launchctl: ", what.constData(), ": ", reason, "\n"};
    for (const char *part : parts) {
        if (::write(STDERR_FILENO, part, std::strlen(part)) < 0)
            break;
    }
    ::_exit(status);
}
