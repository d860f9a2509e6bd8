#pragma once

#include "command_line.h"
#include "user_facts.h"

// The three operations, for a command whose domain is already known to be the
// caller's. Each returns the exit status: 0 on success, 1 with one line on
// standard error otherwise.

// 0 exactly when a supervisor holds the job; then describes it on standard output.
int printJob(const Command &command, const UserFacts &facts);

// Stops the job (the supervisor ends its process group) and waits, bounded,
// until the supervisor is gone, then removes the job's autostart entry; a job
// that did not stop keeps it. 0 only when a loaded job was stopped and unloaded.
int bootoutJob(const Command &command, const UserFacts &facts);

// Loads the job from the property list and starts it through a detached
// supervisor; 0 once the supervisor has recorded it and its autostart entry is
// written.
int bootstrapJob(const Command &command, const UserFacts &facts);

// One line on standard error, prefixed with the program's name; line breaks in
// message are shown as "\n" so that it stays one line.
void complain(const QString &message);
