#pragma once

#include "job_description.h"
#include "job_launch.h"

#include <QString>

// Runs in the detached supervisor process. Takes over the job's record in
// stateDirectory from recordFd, which its bootstrap reserved (or reports that
// it was not handed one), starts the job when RunAtLoad or KeepAlive asks for
// that, writes the state (with the agent it started from), shows its pid in the
// record and then reports "ready" on reportFd, which it closes. While KeepAlive holds it restarts the job whenever it exits, never
// sooner than ThrottleInterval seconds after the previous start; what the job
// left behind in its process group is ended first. When the job's program or
// script is gone it reports that, or later stops restarting it and ends. On
// SIGTERM or SIGINT it ends the job's process group, removes the state and
// exits. Never returns.
[[noreturn]] void superviseJob(const JobDescription &job, const AgentOrigin &origin, const JobLaunch &launch,
                               const QString &stateDirectory, int recordFd, int reportFd);
