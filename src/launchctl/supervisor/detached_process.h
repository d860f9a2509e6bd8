#pragma once

#include "call_deadline.h"
#include "child_process.h"

#include <QString>

// A process started detached from the caller through startChild: a new session
// with no controlling terminal, /dev/null as its standard streams, and no
// descriptor of the caller's but the report channel, kReportDescriptor (a
// caller reading our output to its end must not wait for it), and the one it
// is handed, kHandedDescriptor. It must report once through reportReady or
// reportFailure.
inline constexpr int kReportDescriptor = ChildSetup::kPassedDescriptor;
inline constexpr int kHandedDescriptor = ChildSetup::kPassedDescriptor + 1;

// Starts command so, handing it the caller's descriptor handed, and returns
// once it has reported, failed, or stayed silent for kSupervisorReport or up to
// the deadline: succeeds when it reported ready, else fails with what went wrong.
Result<void> startDetached(const ChildCommand &command, int handed, CallDeadline deadline);

void reportReady(int reportFd);
void reportFailure(int reportFd, const QString &error);
