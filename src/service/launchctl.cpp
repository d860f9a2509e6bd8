#include "launchctl.h"

#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How often a wait without a pid descriptor looks whether the child has
// ended; calls normally end in well under a second.
constexpr auto kReapPoll = 10ms;

// Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Reaps pid if it has ended; its wait status, or nothing while it runs.
std::optional<int> reap(pid_t pid)
{
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended != pid)
        return std::nullopt;
    return status;
}

// Waits for pid to end within limit; its wait status, or nothing when it did not.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    const int handle = pidfdOpen(pid);
    if (handle < 0) {
        // No pid descriptor: a kernel before 5.3, or a filter that refuses the call.
        std::optional<int> status;
        while (!(status = reap(pid)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(kReapPoll);
        return status;
    }
    pollfd watch {handle, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (::poll(&watch, 1, static_cast<int>(std::max(left, std::chrono::milliseconds::zero()).count())) >= 0
            || errno != EINTR)
            break;
    }
    ::close(handle);
    return reap(pid);
}

} // namespace

Result<int> launchctl(const InstallFacts &facts, const QStringList &arguments)
{
    const ChildCommand command(facts.serviceControl, arguments);
    ChildSetup setup;
    setup.input = STDIN_FILENO;
    // A quitting window waits for its service job, but one that crashes or is
    // killed takes its running call along, so no leftover call runs beside
    // the next launch's installer.
    setup.parentDeathSignal = SIGKILL;
    const Result<pid_t> started = startChild(setup, command);
    if (!started.has_value())
        return Failure(started.error());
    const pid_t pid = started.value();
    std::optional<int> status = waitFor(pid, facts.serviceControlLimit);
    if (!status) {
        ::kill(pid, SIGKILL);
        waitFor(pid, facts.serviceControlEndWait);
        return Failure(QStringLiteral("%1 ran past its limit").arg(facts.serviceControl));
    }
    // A killed service manager reads as a failure like any other non-zero
    // status: the signal number stands for it.
    if (WIFSIGNALED(*status))
        return WTERMSIG(*status);
    return WEXITSTATUS(*status);
}

std::chrono::milliseconds longestCall(const InstallFacts &facts)
{
    return facts.serviceControlLimit + facts.serviceControlEndWait;
}
