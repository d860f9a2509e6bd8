#pragma once

#include "call_deadline.h"
#include "job_description.h"
#include "job_outcome.h"
#include "result.h"
#include "user_facts.h"

#include <QString>


// A job run by a detached supervisor of ours, with an XDG autostart entry that
// bootstraps it again at login. Each fails with one line; nothing is printed
// here.

// When a supervisor holds the job, started from its agent as that is now, what
// print tells about it; fails with "no job <label> is loaded" when none does.
// A supervisor still starting is waited for, within its report time.
Result<QString> describeSupervisedJob(const UserFacts &facts, const QString &label, CallDeadline deadline);

// Stops the job (the supervisor ends its process group) and waits, bounded,
// until the supervisor is gone, then removes the autostart entry; a job that
// did not stop keeps it. With no supervisor the entry is removed too: nothing
// runs the job, so the entry could only start it again.
Result<BootoutOutcome> bootoutSupervisedJob(const UserFacts &facts, const QString &label, CallDeadline deadline);

// Takes the job's record, starts the job through a detached supervisor (`self
// supervise gui/<uid> <label> plistPath`) that the record is handed to, and
// writes its autostart entry, which runs `self bootstrap gui/<uid> plistPath`.
Result<void> bootstrapSupervisedJob(const UserFacts &facts, const JobDescription &job, const QString &self,
                                    const QString &plistPath, CallDeadline deadline);

// The supervisor that bootstrapSupervisedJob starts: takes over the record
// handed to it as kHandedDescriptor, reads the job from plistPath afresh (it
// must still be label's), reports on kReportDescriptor and runs the job until
// it is told to stop. Never returns.
[[noreturn]] void superviseAgent(const UserFacts &facts, const QString &label, const QString &plistPath);
