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

// Where a unit's record of the agent it was last started from is kept, or
// why there is no such place.
struct OriginRecord {
    QString path;
    QString error;
};

OriginRecord originRecord(const UserFacts &facts, const QString &label)
{
    const StateDirectory directory = openStateDirectory(facts);
    if (!directory.error.isEmpty())
        return {{}, directory.error};
    return {directory.path + QLatin1Char('/') + label + QStringLiteral(".unit"), {}};
}

// Whether the unit runs what its agent holds now: the record names the agent
// and the bytes the unit was last started from, the agent still holds them,
// and the unit file is the one rendered from them.
bool startedFromCurrentAgent(const UserFacts &facts, const QString &label)
{
    const OriginRecord record = originRecord(facts, label);
    const std::optional<AgentOrigin> origin = record.error.isEmpty() ? readOriginFile(record.path) : std::nullopt;
    if (!origin)
        return false;
    const JobReading reading = readJobDescription(origin->path);
    if (!reading.job || reading.origin.digest != origin->digest || reading.job->label != label)
        return false;
    const UnitRendering rendering = renderUnit(*reading.job);
    QFile unit(unitPath(facts, label));
    return rendering.text && unit.open(QIODevice::ReadOnly) && unit.readAll() == *rendering.text;
}

// The link `systemctl enable` makes for WantedBy=default.target, made here so
// that enabling costs no reload of the manager.
std::optional<QString> linkWants(const UserFacts &facts, const QString &label)
{
    const QString link = wantsLink(facts, label);
    const QString unit = unitPath(facts, label);
    const QFileInfo current(link);
    if (current.isSymLink() && current.symLinkTarget() == unit)
        return std::nullopt;
    if ((current.exists() || current.isSymLink()) && !QFile::remove(link))
        return QStringLiteral("cannot remove %1").arg(link);
    if (!QFile::link(unit, link))
        return QStringLiteral("cannot link %1 to %2").arg(link, unit);
    return std::nullopt;
}

void deleteUnitFiles(const UserFacts &facts, const QString &label)
{
    if (const OriginRecord record = originRecord(facts, label); record.error.isEmpty())
        QFile::remove(record.path);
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
std::optional<QString> makeLogFolders(const JobDescription &job)
{
    for (const QString &log : {job.standardOutPath, job.standardErrorPath}) {
        const QString folder = QFileInfo(log).path();
        if (!log.isEmpty() && !QDir().mkpath(folder))
            return QStringLiteral("cannot create %1").arg(folder);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> describeUnitJob(const UserManager &manager, const UserFacts &facts, const QString &label)
{
    if (!isOurUnit(unitPath(facts, label)))
        return std::nullopt;
    const QString unit = unitName(label);
    const QMap<QString, QString> properties =
        manager.show(unit, {QStringLiteral("UnitFileState"), kActiveState, kSubState, QStringLiteral("MainPID")});
    if (properties.value(QStringLiteral("UnitFileState")) != QLatin1String("enabled") || !running(properties)
        || !startedFromCurrentAgent(facts, label))
        return std::nullopt;
    return QStringLiteral("label = %1\nunit = %2\npid = %3\n").arg(label, unit, properties.value(QStringLiteral("MainPID")));
}

BootoutOutcome bootoutUnitJob(const UserManager &manager, const UserFacts &facts, const QString &label, QString *error)
{
    if (!isOurUnit(unitPath(facts, label)))
        return BootoutOutcome::NotLoaded;
    const QString unit = unitName(label);
    // Stopped first and disabled after: a unit that does not stop stays as it was.
    // A unit the manager could not even load is not running, and its stop fails.
    const SystemctlRun stopped = manager.run({QStringLiteral("stop"), unit});
    if (unitRuns(manager, label)) {
        *error = stopped.status != 0 ? failure(QStringLiteral("stop"), stopped) : QStringLiteral("%1 did not stop").arg(unit);
        return BootoutOutcome::DidNotStop;
    }
    // The one reload below serves the disable as well.
    manager.run({QStringLiteral("disable"), QStringLiteral("--no-reload"), unit});
    manager.run({QStringLiteral("reset-failed"), unit});
    // Deleting the file while the unit still ran would leave the process
    // running and a dangling wants link; now it is stopped and disabled.
    deleteUnitFiles(facts, label);
    manager.run({QStringLiteral("daemon-reload")});
    return BootoutOutcome::Stopped;
}

std::optional<QString> bootstrapUnitJob(const UserManager &manager, const UserFacts &facts, const JobDescription &job,
                                        const AgentOrigin &origin)
{
    const UnitRendering rendering = renderUnit(job);
    if (!rendering.text)
        return rendering.error;
    // Until the unit runs from this agent, nothing may say that it does: a
    // bootstrap cut short leaves no record, so print finds the job not loaded.
    const OriginRecord record = originRecord(facts, job.label);
    if (!record.error.isEmpty())
        return record.error;
    if (QFile::exists(record.path) && !QFile::remove(record.path))
        return QStringLiteral("cannot remove %1").arg(record.path);
    const QString path = unitPath(facts, job.label);
    // The wants folder too: made by systemctl it would be open to others.
    const QString wants = QFileInfo(wantsLink(facts, job.label)).path();
    if (!QDir().mkpath(wants))
        return QStringLiteral("cannot create %1").arg(wants);
    if (const std::optional<QString> error = makeLogFolders(job))
        return error;

    QFile previous(path);
    const bool changed = !previous.open(QIODevice::ReadOnly) || previous.readAll() != *rendering.text;
    previous.close();
    if (changed) {
        if (const Result<void> written = writeOwnerOnly(path, *rendering.text); !written.has_value())
            return QStringLiteral("cannot write %1: %2").arg(path, written.error());
    }

    if (const std::optional<QString> error = linkWants(facts, job.label))
        return error;

    const QString unit = unitName(job.label);
    const auto undo = [&](const QString &error) -> std::optional<QString> {
        QString ignored;
        bootoutUnitJob(manager, facts, job.label, &ignored);
        return error;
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
    if (const std::optional<QString> error = writeOriginFile(record.path, origin))
        return undo(QStringLiteral("cannot write %1: %2").arg(record.path, *error));
    return std::nullopt;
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
