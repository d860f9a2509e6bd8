/*
 * Turns one fixed point on a steady clock, which changes to the system time do not move, into the
 * time each wait may take.
 */
#include "call_deadline.h"

#include "service_limits.h"

#include <algorithm>

CallDeadline CallDeadline::fromNow()
{
    return CallDeadline(Clock::now() + servicelimits::kCallDeadline);
}

std::chrono::milliseconds CallDeadline::left() const
{
    // The cast cuts towards zero: 0.9 ms left gives 0, and 5 ms past the deadline gives -5, raised
    // to 0 below.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_at - Clock::now());
    return std::max(left, std::chrono::milliseconds::zero());
}

std::chrono::milliseconds CallDeadline::left(std::chrono::milliseconds cap) const
{
    return std::min(left(), cap);
}

CallDeadline::Clock::time_point CallDeadline::within(std::chrono::milliseconds cap) const
{
    return std::min(m_at, Clock::now() + cap);
}
