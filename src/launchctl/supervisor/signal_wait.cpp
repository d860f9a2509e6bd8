/*
 * Turns blocked signals into return values: the constructor keeps them pending, and next() takes
 * them one by one, remembering a stop request for good.
 */
#include "signal_wait.h"

#include <cerrno>

SignalWait::SignalWait()
{
    sigemptyset(&m_signals);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&m_signals, signal);
    ::sigprocmask(SIG_BLOCK, &m_signals, nullptr);
}

int SignalWait::next(std::optional<Clock::time_point> deadline)
{
    for (;;) {
        siginfo_t info;
        int signal = -1;
        if (!deadline) {
            signal = ::sigwaitinfo(&m_signals, &info);
        } else {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return 0;
            // timespec wants nanoseconds below one second: 1.5 s left becomes 1 and 500000000.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
            const timespec wait {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
            signal = ::sigtimedwait(&m_signals, &info, &wait);
            if (signal < 0 && errno == EAGAIN)
                return 0;
        }
        // An interrupted wait starts over with the time left recomputed, so retries do not push
        // the deadline back.
        if (signal < 0)
            continue;
        if (signal == SIGTERM || signal == SIGINT)
            m_stop = true;
        return signal;
    }
}
