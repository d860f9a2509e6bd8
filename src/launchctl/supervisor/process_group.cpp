#include "process_group.h"

#include "service_limits.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// Processes of the group that are not the supervisor's own descendants send no
// SIGCHLD, so the group is looked at again at least this often.
constexpr auto kRecheck = 100ms;

bool groupAlive(pid_t group)
{
    reapChildren(0);
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

} // namespace

bool reapChildren(pid_t pid)
{
    bool found = false;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, WNOHANG);
        if (ended <= 0)
            return found;
        found = found || (pid > 0 && ended == pid);
    }
}

void endProcessGroup(pid_t group, SignalWait &incoming)
{
    for (const auto &[signal, grace] : {std::pair {SIGTERM, servicelimits::kJobStopGrace},
                                        std::pair {SIGKILL, servicelimits::kJobKillWait}}) {
        if (!groupAlive(group))
            return;
        ::kill(-group, signal);
        const auto deadline = SignalWait::Clock::now() + grace;
        while (groupAlive(group) && SignalWait::Clock::now() < deadline)
            incoming.next(std::min(deadline, SignalWait::Clock::now() + kRecheck));
    }
}
