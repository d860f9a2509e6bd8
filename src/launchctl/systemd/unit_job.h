#pragma once

#include "job_description.h"
#include "job_outcome.h"
#include "result.h"
#include "user_facts.h"
#include "user_manager.h"

#include <QString>


// A job as a systemd user unit rendered from its property list. Each fails
// with one line; nothing is printed here.

// Whether the unit file is ours, enabled, the unit active, activating or
// waiting to restart, and started from its agent as that is now (the unit file
// is the one rendered from it, and the record of the unit's last bootstrap
// names its bytes); then what print tells about it.
// Fails with "no job <label> is loaded" otherwise.
Result<QString> describeUnitJob(const UserManager &manager, const UserFacts &facts, const QString &label);

// Stops the unit; only once it is stopped, disables it, forgets a failed state
// and deletes the unit file, its drop-in folder and its record, then reloads
// the manager.
Result<BootoutOutcome> bootoutUnitJob(const UserManager &manager, const UserFacts &facts, const QString &label);

// Writes the unit (only when its bytes differ) and its wants link, reloads the
// manager only when it holds other bytes of the unit, (re)starts it, then
// records that it runs from origin; a unit that is not running afterwards is
// booted out again.
Result<void> bootstrapUnitJob(const UserManager &manager, const UserFacts &facts, const JobDescription &job,
                              const AgentOrigin &origin);

// Whether a unit file of ours stands for the job.
bool hasUnitFile(const UserFacts &facts, const QString &label);

// Without a reachable manager: deletes the unit file of ours, its drop-ins and
// its wants link, so that no later login starts the job under systemd.
void forgetUnitFiles(const UserFacts &facts, const QString &label);
