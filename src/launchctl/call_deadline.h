#pragma once

#include <chrono>

// The one deadline of a connector-launchctl call, from which every wait inside
// the call takes its time, so that the steps together never outlast it.
class CallDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // The call's full time (kCallDeadline) from now.
    static CallDeadline fromNow();
    explicit CallDeadline(Clock::time_point at) : m_at(at) {}

    Clock::time_point at() const { return m_at; }
    // The time left, never below zero and never more than cap.
    std::chrono::milliseconds left(std::chrono::milliseconds cap) const;
    std::chrono::milliseconds left() const;
    // The earlier of the deadline and cap from now.
    Clock::time_point within(std::chrono::milliseconds cap) const;

private:
    Clock::time_point m_at;
};
