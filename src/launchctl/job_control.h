#pragma once

#include "call_deadline.h"
#include "command_line.h"
#include "user_facts.h"

// The three operations, for a command whose domain is already known to be the
// caller's. Each returns the exit status: 0 on success, 1 with one line on
// standard error otherwise, and waits on nothing past deadline.
//
// A job runs under one of two engines: systemd's per-user manager, where this
// session reaches one, else a detached supervisor of ours. The engine is chosen
// afresh at every bootstrap, never remembered; print and bootout look in both,
// and a bootstrap first takes the job away from the other engine, so that a
// user never has it running twice.

// 0 exactly when either engine runs the job; then describes it on standard output.
int printJob(const Command &command, const UserFacts &facts, CallDeadline deadline);

// Stops and unloads the job in whichever engine holds it. 0 only when a loaded
// job was stopped and unloaded; a job that did not stop is left as it was.
int bootoutJob(const Command &command, const UserFacts &facts, CallDeadline deadline);

// Loads the job from the property list and starts it under the chosen engine;
// 0 once it runs there and will come back at the next login.
int bootstrapJob(const Command &command, const UserFacts &facts, CallDeadline deadline);

// One line on standard error, prefixed with the program's name; line breaks in
// message are shown as "\n" so that it stays one line.
void complain(const QString &message);
