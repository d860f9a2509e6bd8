#include "child_process.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Above every descriptor that a given one must land on, so that putting one
// in place never overwrites another still to be placed.
constexpr int kParking = ChildSetup::kPassedDescriptor + ChildSetup::kMostPassed;
constexpr int kCannotPrepare = 126;
constexpr int kCannotExecute = 127;

int park(int fd, int null)
{
    return ::fcntl(fd == ChildSetup::kNullDevice ? null : fd, F_DUPFD, kParking);
}

void place(int parked, int target)
{
    if (parked < 0 || ::dup2(parked, target) != target)
        ::_exit(kCannotPrepare);
}

QString systemError(const char *what, int error)
{
    return QString::fromLocal8Bit(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool readAll(int fd, void *buffer, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got == static_cast<ssize_t>(size);
    }
}

} // namespace

ChildCommand::ChildCommand(const QString &program, const QStringList &arguments,
                           const std::optional<QStringList> &environment)
    : m_ownEnvironment(environment.has_value())
{
    m_strings.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        m_strings.push_back(argument.toUtf8());
    const size_t argumentCount = m_strings.size();
    for (const QString &variable : environment.value_or(QStringList()))
        m_strings.push_back(variable.toUtf8());
    // The byte arrays are complete, so pointers into them stay valid.
    for (size_t i = 0; i < m_strings.size(); ++i)
        (i < argumentCount ? m_argv : m_envp).push_back(m_strings[i].constData());
    m_argv.push_back(nullptr);
    m_envp.push_back(nullptr);
}

char *const *ChildCommand::envp() const
{
    return m_ownEnvironment ? const_cast<char *const *>(m_envp.data()) : environ;
}

void becomeChild(const ChildSetup &setup, pid_t parent)
{
    // Dispositions and a mask the parent chose (an ignored SIGPIPE, a
    // supervisor's blocked signals) would otherwise carry over through exec.
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        ::_exit(kCannotPrepare);
    const int streams[] = {park(setup.input, null), park(setup.output, null), park(setup.error, null)};
    int passed[ChildSetup::kMostPassed];
    for (size_t i = 0; i < setup.passed.size(); ++i)
        passed[i] = setup.passed[i] >= 0 ? ::fcntl(setup.passed[i], F_DUPFD, kParking) : -1;
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target)
        place(streams[target], target);
    // Marked rather than closed: the caller's own report of a failed exec
    // stays open until the exec. Placing a descriptor clears its mark.
    ::close_range(ChildSetup::kPassedDescriptor, UINT_MAX, CLOSE_RANGE_CLOEXEC);
    for (size_t i = 0; i < setup.passed.size(); ++i) {
        if (setup.passed[i] >= 0)
            place(passed[i], ChildSetup::kPassedDescriptor + static_cast<int>(i));
    }

    switch (setup.grouping) {
    case ChildSetup::Grouping::Inherited:
        break;
    case ChildSetup::Grouping::OwnGroup:
        ::setpgid(0, 0);
        break;
    case ChildSetup::Grouping::Detached: {
        ::setsid();
        const pid_t child = ::fork();
        if (child != 0)
            ::_exit(child < 0 ? kCannotPrepare : 0);
        parent = ::getppid();
        break;
    }
    }

    if (setup.parentDeathSignal != 0) {
        ::prctl(PR_SET_PDEATHSIG, setup.parentDeathSignal);
        if (::getppid() != parent)
            ::_exit(kCannotPrepare);
    }
}

Result<pid_t> startChild(const ChildSetup &setup, const ChildCommand &command)
{
    // errno of a failed exec comes back through this pipe; a successful exec
    // closes it empty. Its write end is kept above every descriptor the child
    // places, which would otherwise close it unseen and pass a failed exec
    // for a started child.
    int execReport[2];
    if (::pipe2(execReport, O_CLOEXEC) != 0)
        return Failure(systemError("cannot create a pipe", errno));
    const int reportEnd = ::fcntl(execReport[1], F_DUPFD_CLOEXEC, kParking);
    const int movingError = errno;
    ::close(execReport[1]);
    if (reportEnd < 0) {
        ::close(execReport[0]);
        return Failure(systemError("cannot create a pipe", movingError));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeChild(setup, parent);
        ::execve(command.program(), command.argv(), command.envp());
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(reportEnd, &error, sizeof error);
        ::_exit(kCannotExecute);
    }
    const int forkError = errno;
    ::close(reportEnd);
    if (pid < 0) {
        ::close(execReport[0]);
        return Failure(systemError("cannot fork", forkError));
    }
    if (setup.grouping == ChildSetup::Grouping::OwnGroup) {
        // Both sides set the group, so it exists before either goes on.
        ::setpgid(pid, pid);
    }
    int error = 0;
    const bool execFailed = readAll(execReport[0], &error, sizeof error);
    ::close(execReport[0]);
    if (setup.grouping == ChildSetup::Grouping::Detached || execFailed) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (execFailed)
            return Failure(systemError(command.program(), error));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return Failure(QStringLiteral("cannot prepare the child process"));
        return 0;
    }
    return pid;
}
