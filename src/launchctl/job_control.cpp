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
Result<BootoutOutcome> bootoutAnyUnit(const UserFacts &facts, const QString &label, CallDeadline deadline)
{
    if (!hasUnitFile(facts, label))
        return BootoutOutcome::NotLoaded;
    if (const std::optional<UserManager> manager = anyManager(facts, deadline))
        return bootoutUnitJob(*manager, facts, label);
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
    // What the supervisor found wrong is told when no unit runs the job either.
    Result<QString> description = describeSupervisedJob(facts, command.label, deadline);
    if (!description.has_value() && hasUnitFile(facts, command.label)) {
        if (const std::optional<UserManager> manager = anyManager(facts, deadline)) {
            if (Result<QString> unit = describeUnitJob(*manager, facts, command.label); unit.has_value())
                description = std::move(unit);
        }
    }
    if (!description.has_value())
        return fail(description.error());
    std::fputs(description.value().toLocal8Bit().constData(), stdout);
    return 0;
}

int bootoutJob(const Command &command, const UserFacts &facts, CallDeadline deadline)
{
    if (!namesAJob(command.label))
        return 1;
    const Result<BootoutOutcome> supervised = bootoutSupervisedJob(facts, command.label, deadline);
    if (!supervised.has_value())
        return fail(supervised.error());
    const Result<BootoutOutcome> unit = bootoutAnyUnit(facts, command.label, deadline);
    if (!unit.has_value())
        return fail(unit.error());
    if (supervised.value() == BootoutOutcome::NotLoaded && unit.value() == BootoutOutcome::NotLoaded)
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
    const Result<JobReading> reading = readJobDescription(plistPath);
    if (!reading.has_value())
        return fail(reading.error());
    const JobDescription &job = reading.value().job;

    // The engine not chosen gives the job up first, so that it never runs twice.
    const std::optional<UserManager> session = sessionManager(facts, deadline);
    const Result<BootoutOutcome> away = session ? bootoutSupervisedJob(facts, job.label, deadline)
                                                : bootoutAnyUnit(facts, job.label, deadline);
    if (!away.has_value())
        return fail(away.error());
    const Result<void> booted = session ? bootstrapUnitJob(*session, facts, job, reading.value().origin)
                                        : bootstrapSupervisedJob(facts, job, self, plistPath, deadline);
    if (!booted.has_value())
        return fail(booted.error());
    return 0;
}
