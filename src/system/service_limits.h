#pragma once

#include <chrono>

// Every time bound of service control, in one place so that they can be seen
// to fit inside each other.
//
// A connector-launchctl call has one deadline, kCallDeadline after it starts.
// Each wait inside the call (the probe of a user manager, every systemctl run,
// the wait for a supervisor to stop or to report) ends at that deadline at the
// latest, and some sooner on a bound of their own below; a step with no time
// left fails without being tried. The installer gives each call kCallLimit
// before it ends it as hung: longer than the deadline by what a call needs to
// end a child that ran up to it and to exit, so a slow but working manager is
// never cut off in the middle of a bootstrap.
namespace servicelimits {

using namespace std::chrono_literals;

// A job asked to stop gets this long before SIGKILL, under either engine (the
// unit's TimeoutStopSec); long enough for the connector to close its connections.
inline constexpr std::chrono::seconds kJobStopGrace = 5s;
// After SIGKILL, how long the supervisor waits for a process stuck in the kernel.
inline constexpr std::chrono::seconds kJobKillWait = 5s;

// A user manager that cannot tell its version this fast is no engine to rely on.
inline constexpr std::chrono::seconds kManagerProbe = 5s;
// How long a bootout waits for a supervisor to end its job and itself.
inline constexpr std::chrono::seconds kSupervisorStop = 15s;
// How long a bootstrap waits for a new supervisor to say that the job runs.
inline constexpr std::chrono::seconds kSupervisorReport = 10s;
// How long a child ended for running past its time may take to be reaped.
inline constexpr std::chrono::seconds kChildEndWait = 5s;

// Everything one connector-launchctl call does.
inline constexpr std::chrono::seconds kCallDeadline = 45s;
// The installer's limit for one connector-launchctl call.
inline constexpr std::chrono::seconds kCallLimit = 60s;
// The most connector-launchctl calls one install or removal makes: an
// install's print probe, boot-out, bootstrap and the bootstrap of its rollback.
// Another install or removal of the account waits for as long as these calls
// can take, each up to its limit and the wait for it to end once killed.
inline constexpr int kLongestSequenceCalls = 4;

static_assert(kSupervisorStop > kJobStopGrace + kJobKillWait,
              "a bootout must wait out the supervisor's own stop of the job");
static_assert(2 * kManagerProbe + kSupervisorStop + kSupervisorReport < kCallDeadline,
              "a bootstrap's own bounds (two probes, a stop, a report) must fit in the call");
static_assert(kCallDeadline + kChildEndWait < kCallLimit,
              "a call that runs up to its deadline must end before the installer gives up on it");

} // namespace servicelimits
