#include "job_control.h"

#include "job_description.h"
#include "job_label.h"
#include "supervised_job.h"
#include "unit_job.h"
#include "user_manager.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// The engine a bootstrap chooses: the manager of this session, by its
// XDG_RUNTIME_DIR.
std::optional<UserManager> sessionManager(const UserFacts &facts, CallDeadline deadline)
{
    return reachUserManager(facts.runtimeDirectory, facts.uid, deadline);
}

// Where a unit of the job may run: the session's manager, else the one in the
// account's own runtime folder, which a shell without XDG_RUNTIME_DIR (su,
// cron) shares with the user's desktop session.
std::optional<UserManager> anyManager(const UserFacts &facts, CallDeadline deadline)
{
    if (std::optional<UserManager> session = sessionManager(facts, deadline))
        return session;
    return reachUserManager(QStringLiteral("/run/user/%1").arg(facts.uid), facts.uid, deadline);
}

// Stops and unloads the job's unit wherever a manager holds it; its files go
// even without a manager. Without a unit file no manager is asked.
BootoutOutcome bootoutAnyUnit(const UserFacts &facts, const QString &label, CallDeadline deadline, QString *error)
{
    if (!hasUnitFile(facts, label))
        return BootoutOutcome::NotLoaded;
    if (const std::optional<UserManager> manager = anyManager(facts, deadline))
        return bootoutUnitJob(*manager, facts, label, error);
    forgetUnitFiles(facts, label);
    return BootoutOutcome::NotLoaded;
}

bool namesAJob(const QString &label)
{
    if (safeLabel(label))
        return true;
    complain(QStringLiteral("\"%1\" cannot name a job").arg(label));
    return false;
}

int fail(const QString &message)
{
    complain(message);
    return 1;
}

} // namespace

void complain(const QString &message)
{
    QString line = message;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::fprintf(stderr, "connector-launchctl: %s\n", line.toLocal8Bit().constData());
}

int printJob(const Command &command, const UserFacts &facts, CallDeadline deadline)
{
    if (!namesAJob(command.label))
        return 1;
    QString error;
    std::optional<QString> description = describeSupervisedJob(facts, command.label, deadline, &error);
    if (!description && hasUnitFile(facts, command.label)) {
        if (const std::optional<UserManager> manager = anyManager(facts, deadline))
            description = describeUnitJob(*manager, facts, command.label);
    }
    if (!description)
        return fail(error.isEmpty() ? QStringLiteral("no job %1 is loaded").arg(command.label) : error);
    std::fputs(description->toLocal8Bit().constData(), stdout);
    return 0;
}

int bootoutJob(const Command &command, const UserFacts &facts, CallDeadline deadline)
{
    if (!namesAJob(command.label))
        return 1;
    QString error;
    const BootoutOutcome supervised = bootoutSupervisedJob(facts, command.label, deadline, &error);
    if (supervised == BootoutOutcome::DidNotStop)
        return fail(error);
    const BootoutOutcome unit = bootoutAnyUnit(facts, command.label, deadline, &error);
    if (unit == BootoutOutcome::DidNotStop)
        return fail(error);
    if (supervised == BootoutOutcome::NotLoaded && unit == BootoutOutcome::NotLoaded)
        return fail(QStringLiteral("no job %1 is loaded").arg(command.label));
    return 0;
}

int bootstrapJob(const Command &command, const UserFacts &facts, CallDeadline deadline)
{
    // The autostart entry runs at login from wherever the session starts, so it
    // needs both paths whole.
    const QString plistPath = QFileInfo(command.plistPath).absoluteFilePath();
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (self.isEmpty())
        return fail(QStringLiteral("cannot find this program's own path"));
    const JobReading reading = readJobDescription(plistPath);
    if (!reading.job)
        return fail(reading.error);
    const JobDescription &job = *reading.job;

    QString error;
    const std::optional<UserManager> session = sessionManager(facts, deadline);
    if (session) {
        if (bootoutSupervisedJob(facts, job.label, deadline, &error) == BootoutOutcome::DidNotStop)
            return fail(error);
        if (const std::optional<QString> failure = bootstrapUnitJob(*session, facts, job, reading.origin))
            return fail(*failure);
        return 0;
    }
    if (bootoutAnyUnit(facts, job.label, deadline, &error) == BootoutOutcome::DidNotStop)
        return fail(error);
    if (const std::optional<QString> failure = bootstrapSupervisedJob(facts, job, self, plistPath, deadline))
        return fail(*failure);
    return 0;
}
