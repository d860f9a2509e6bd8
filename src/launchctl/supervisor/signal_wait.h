#pragma once

#include <chrono>
#include <csignal>
#include <optional>

// The supervisor's signals (SIGCHLD, SIGTERM, SIGINT, SIGHUP), blocked for the
// life of the process and taken one at a time where the loop waits, so no
// handler ever runs between a test and the wait that depends on it.
class SignalWait {
public:
    using Clock = std::chrono::steady_clock;

    // Blocks the signals; construct before the first child is started.
    SignalWait();

    // The next of the signals, or 0 once deadline has passed; without a deadline
    // it waits for a signal however long that takes.
    int next(std::optional<Clock::time_point> deadline);

    // Whether SIGTERM or SIGINT has been taken.
    bool stopRequested() const { return m_stop; }

private:
    sigset_t m_signals;
    bool m_stop = false;
};
