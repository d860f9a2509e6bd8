#pragma once

#include "job_description.h"
#include "result.h"
#include "user_facts.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The systemd user unit that stands for a job: <label>.service in
// $XDG_CONFIG_HOME/systemd/user when that is absolute, else ~/.config/systemd/user.
QString unitName(const QString &label);
QString unitDirectory(const UserFacts &facts);
QString unitPath(const UserFacts &facts, const QString &label);

// The unit for job: started at once and at every start of the user's manager,
// restarted endlessly no sooner than ThrottleInterval apart when KeepAlive asks
// for it, and quietly inactive when its program or script is gone. Fails with
// why the job cannot be written as a unit.
Result<QByteArray> renderUnit(const JobDescription &job);

// Whether the file at path is a unit this program wrote (its first line).
bool isOurUnit(const QString &path);
