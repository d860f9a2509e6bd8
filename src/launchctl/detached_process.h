#pragma once

#include "call_deadline.h"

#include <QString>

#include <functional>

// Runs body in a process detached from the caller: a new session with no
// controlling terminal (it is not the session leader, so it cannot acquire
// one), /dev/null as its standard streams, "/" as its working directory, and no
// inherited descriptor but the report channel (a caller reading our output to its
// end must not wait for the supervisor). body must end the process itself and
// report once through reportReady or reportFailure.
//
// Returns once the process has reported, failed, or stayed silent for
// kSupervisorReport or up to the deadline: empty when it reported ready, else
// what went wrong.
QString runDetached(const std::function<void(int reportFd)> &body, CallDeadline deadline);

void reportReady(int reportFd);
void reportFailure(int reportFd, const QString &error);
