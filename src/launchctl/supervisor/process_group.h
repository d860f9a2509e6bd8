#pragma once

#include "signal_wait.h"

#include <sys/types.h>

// Reaps every child that has ended; true when pid was one of them.
bool reapChildren(pid_t pid);

// Ends every process of the group: SIGTERM, then SIGKILL to whatever is left
// after kJobStopGrace, reaping as they go. Returns once the group is empty, or
// when even SIGKILL has not emptied it within kJobKillWait (a process stuck in
// the kernel). Stop signals taken meanwhile are noted in incoming.
void endProcessGroup(pid_t group, SignalWait &incoming);
