#include "unit_job.h"

#include "owner_only_file.h"
#include "state_directory.h"
#include "unit_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kActiveState = QStringLiteral("ActiveState");
const QString kSubState = QStringLiteral("SubState");

bool running(const QMap<QString, QString> &properties)
{
    const QString active = properties.value(kActiveState);
    return active == QLatin1String("active") || active == QLatin1String("activating")
        || properties.value(kSubState) == QLatin1String("auto-restart");
}

bool unitRuns(const UserManager &manager, const QString &label)
{
    return running(manager.show(unitName(label), {kActiveState, kSubState}));
}

QString wantsLink(const UserFacts &facts, const QString &label)
{
    return unitDirectory(facts) + QStringLiteral("/default.target.wants/") + unitName(label);
}

// Where a unit's record of the agent it was last started from is kept; fails
// with why there is no such place.
Result<QString> originRecord(const UserFacts &facts, const QString &label)
{
    const Result<QString> directory = openStateDirectory(facts);
    if (!directory.has_value())
        return directory;
    return directory.value() + QLatin1Char('/') + label + QStringLiteral(".unit");
}

// Whether the unit runs what its agent holds now: the record names the agent
// and the bytes the unit was last started from, the agent still holds them,
// and the unit file is the one rendered from them.
bool startedFromCurrentAgent(const UserFacts &facts, const QString &label)
{
    const Result<QString> record = originRecord(facts, label);
    const std::optional<AgentOrigin> origin = record.has_value() ? readOriginFile(record.value()) : std::nullopt;
    if (!origin)
        return false;
    const Result<JobReading> reading = readJobDescription(origin->path);
    if (!reading.has_value() || reading.value().origin.digest != origin->digest || reading.value().job.label != label)
        return false;
    const Result<QByteArray> rendering = renderUnit(reading.value().job);
    QFile unit(unitPath(facts, label));
    return rendering.has_value() && unit.open(QIODevice::ReadOnly) && unit.readAll() == rendering.value();
}

// The link `systemctl enable` makes for WantedBy=default.target, made here so
// that enabling costs no reload of the manager.
Result<void> linkWants(const UserFacts &facts, const QString &label)
{
    const QString link = wantsLink(facts, label);
    const QString unit = unitPath(facts, label);
    const QFileInfo current(link);
    if (current.isSymLink() && current.symLinkTarget() == unit)
        return {};
    if ((current.exists() || current.isSymLink()) && !QFile::remove(link))
        return Failure(QStringLiteral("cannot remove %1").arg(link));
    if (!QFile::link(unit, link))
        return Failure(QStringLiteral("cannot link %1 to %2").arg(link, unit));
    return {};
}

void deleteUnitFiles(const UserFacts &facts, const QString &label)
{
    if (const Result<QString> record = originRecord(facts, label); record.has_value())
        QFile::remove(record.value());
    QFile::remove(wantsLink(facts, label));
    QDir(unitPath(facts, label) + QStringLiteral(".d")).removeRecursively();
    QFile::remove(unitPath(facts, label));
}

QString failure(const QString &step, const SystemctlRun &run)
{
    const QString reason = run.status < 0 ? QStringLiteral("did not finish") : run.err;
    return QStringLiteral("systemctl --user %1 failed: %2").arg(step, reason);
}

// Log folders must be there before the start, else systemd fails it with 209/STDOUT.
Result<void> makeLogFolders(const JobDescription &job)
{
    for (const QString &log : {job.standardOutPath, job.standardErrorPath}) {
        const QString folder = QFileInfo(log).path();
        if (!log.isEmpty() && !QDir().mkpath(folder))
            return Failure(QStringLiteral("cannot create %1").arg(folder));
    }
    return {};
}

} // namespace

Result<QString> describeUnitJob(const UserManager &manager, const UserFacts &facts, const QString &label)
{
    const Failure notLoaded(QStringLiteral("no job %1 is loaded").arg(label));
    if (!isOurUnit(unitPath(facts, label)))
        return notLoaded;
    const QString unit = unitName(label);
    const QMap<QString, QString> properties =
        manager.show(unit, {QStringLiteral("UnitFileState"), kActiveState, kSubState, QStringLiteral("MainPID")});
    if (properties.value(QStringLiteral("UnitFileState")) != QLatin1String("enabled") || !running(properties)
        || !startedFromCurrentAgent(facts, label))
        return notLoaded;
    return QStringLiteral("label = %1\nunit = %2\npid = %3\n").arg(label, unit, properties.value(QStringLiteral("MainPID")));
}

Result<BootoutOutcome> bootoutUnitJob(const UserManager &manager, const UserFacts &facts, const QString &label)
{
    if (!isOurUnit(unitPath(facts, label)))
        return BootoutOutcome::NotLoaded;
    const QString unit = unitName(label);
    // Stopped first and disabled after: a unit that does not stop stays as it was.
    // A unit the manager could not even load is not running, and its stop fails.
    const SystemctlRun stopped = manager.run({QStringLiteral("stop"), unit});
    if (unitRuns(manager, label))
        return Failure(stopped.status != 0 ? failure(QStringLiteral("stop"), stopped) : QStringLiteral("%1 did not stop").arg(unit));
    // The one reload below serves the disable as well.
    manager.run({QStringLiteral("disable"), QStringLiteral("--no-reload"), unit});
    manager.run({QStringLiteral("reset-failed"), unit});
    // Deleting the file while the unit still ran would leave the process
    // running and a dangling wants link; now it is stopped and disabled.
    deleteUnitFiles(facts, label);
    manager.run({QStringLiteral("daemon-reload")});
    return BootoutOutcome::Stopped;
}

Result<void> bootstrapUnitJob(const UserManager &manager, const UserFacts &facts, const JobDescription &job,
                              const AgentOrigin &origin)
{
    const Result<QByteArray> rendering = renderUnit(job);
    if (!rendering.has_value())
        return Failure(rendering.error());
    // Until the unit runs from this agent, nothing may say that it does: a
    // bootstrap cut short leaves no record, so print finds the job not loaded.
    const Result<QString> record = originRecord(facts, job.label);
    if (!record.has_value())
        return Failure(record.error());
    if (QFile::exists(record.value()) && !QFile::remove(record.value()))
        return Failure(QStringLiteral("cannot remove %1").arg(record.value()));
    const QString path = unitPath(facts, job.label);
    // The wants folder too: made by systemctl it would be open to others.
    const QString wants = QFileInfo(wantsLink(facts, job.label)).path();
    if (!QDir().mkpath(wants))
        return Failure(QStringLiteral("cannot create %1").arg(wants));
    if (const Result<void> made = makeLogFolders(job); !made.has_value())
        return made;

    QFile previous(path);
    const bool changed = !previous.open(QIODevice::ReadOnly) || previous.readAll() != rendering.value();
    previous.close();
    if (changed) {
        if (const Result<void> written = writeOwnerOnly(path, rendering.value()); !written.has_value())
            return Failure(QStringLiteral("cannot write %1: %2").arg(path, written.error()));
    }

    if (const Result<void> linked = linkWants(facts, job.label); !linked.has_value())
        return linked;

    const QString unit = unitName(job.label);
    // The bootstrap's own failure is what the caller hears of, whatever the
    // boot-out that undoes it finds.
    const auto undo = [&](const QString &error) -> Result<void> {
        (void)bootoutUnitJob(manager, facts, job.label);
        return Failure(error);
    };
    // The manager loads a unit it does not hold, or holds as not found, from
    // the file as it is now; it needs a reload only while it holds other bytes.
    // Enabled is the wants link alone: the manager reads it at its next start.
    // Not knowing, a changed unit is reloaded all the same.
    const QString reload = manager.show(unit, {QStringLiteral("NeedDaemonReload")}).value(QStringLiteral("NeedDaemonReload"));
    if (reload == QLatin1String("yes") || (reload.isEmpty() && changed)) {
        const SystemctlRun reloaded = manager.run({QStringLiteral("daemon-reload")});
        if (reloaded.status != 0)
            return undo(failure(QStringLiteral("daemon-reload"), reloaded));
    }
    const QString start = changed ? QStringLiteral("restart") : QStringLiteral("start");
    const SystemctlRun started = manager.run({start, unit});
    if (started.status != 0)
        return undo(failure(start, started));
    if (!unitRuns(manager, job.label))
        return undo(QStringLiteral("%1 is not running after its start").arg(unit));
    if (const Result<void> written = writeOriginFile(record.value(), origin); !written.has_value())
        return undo(QStringLiteral("cannot write %1: %2").arg(record.value(), written.error()));
    return {};
}

bool hasUnitFile(const UserFacts &facts, const QString &label)
{
    return isOurUnit(unitPath(facts, label));
}

void forgetUnitFiles(const UserFacts &facts, const QString &label)
{
    if (isOurUnit(unitPath(facts, label)))
        deleteUnitFiles(facts, label);
}
