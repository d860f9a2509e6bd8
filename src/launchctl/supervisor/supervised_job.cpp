#include "supervised_job.h"

#include "autostart_entry.h"
#include "detached_process.h"
#include "job_launch.h"
#include "job_record.h"
#include "service_limits.h"
#include "state_directory.h"
#include "supervisor.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kStopPoll = 20ms;

// The supervisor running the job, or nothing; one still starting is waited
// for as long as it may take to report. 0 when it has not shown its pid by then.
std::optional<pid_t> settledSupervisor(JobRecord &record, CallDeadline deadline)
{
    const auto settleBy = deadline.within(servicelimits::kSupervisorReport);
    std::optional<pid_t> holder = record.holder();
    while (holder == 0 && CallDeadline::Clock::now() < settleBy) {
        std::this_thread::sleep_for(kStopPoll);
        holder = record.holder();
    }
    return holder;
}

// Waits until no process holds the job any more, so that a bootstrap that
// follows can take it.
bool stopSupervisor(JobRecord &record, pid_t supervisor, CallDeadline deadline)
{
    // A holder in another pid namespace shows as pid 0, and kill(0) would hit
    // our own process group.
    if (supervisor <= 0)
        return false;
    ::kill(supervisor, SIGTERM);
    const auto stopBy = deadline.within(servicelimits::kSupervisorStop);
    while (CallDeadline::Clock::now() < stopBy) {
        if (!record.holder())
            return true;
        std::this_thread::sleep_for(kStopPoll);
    }
    return false;
}

QMap<QString, QString> jobEnvironment(const UserFacts &facts, const JobDescription &job)
{
    QMap<QString, QString> environment = baseEnvironment(facts);
    environment.insert(job.environment);
    return environment;
}

} // namespace

Result<QString> describeSupervisedJob(const UserFacts &facts, const QString &label, CallDeadline deadline)
{
    const Result<QString> directory = openStateDirectory(facts);
    if (!directory.has_value())
        return directory;
    JobRecord record(directory.value(), label);
    const std::optional<pid_t> supervisor = settledSupervisor(record, deadline);
    if (!supervisor)
        return Failure(QStringLiteral("no job %1 is loaded").arg(label));
    if (*supervisor == 0)
        return Failure(QStringLiteral("job %1 has not finished starting").arg(label));
    const JobRecord::State state = record.state();
    if (!state.origin || !stillCurrent(*state.origin))
        return Failure(QStringLiteral("job %1 runs an agent that has changed since").arg(label));
    QString text =
        QStringLiteral("label = %1\nagent = %2\nsupervisor = %3\n").arg(label, state.origin->path).arg(*supervisor);
    if (state.jobPid)
        text += QStringLiteral("pid = %1\n").arg(*state.jobPid);
    return text;
}

Result<BootoutOutcome> bootoutSupervisedJob(const UserFacts &facts, const QString &label, CallDeadline deadline)
{
    const Result<QString> directory = openStateDirectory(facts);
    if (!directory.has_value())
        return Failure(directory.error());
    JobRecord record(directory.value(), label);
    const std::optional<pid_t> supervisor = settledSupervisor(record, deadline);
    if (supervisor && !stopSupervisor(record, *supervisor, deadline))
        return Failure(QStringLiteral("job %1 did not stop").arg(label));
    removeAutostartEntry(facts, label);
    return supervisor ? BootoutOutcome::Stopped : BootoutOutcome::NotLoaded;
}

Result<void> bootstrapSupervisedJob(const UserFacts &facts, const JobDescription &job, const QString &self,
                                    const QString &plistPath, CallDeadline deadline)
{
    const Result<QString> directory = openStateDirectory(facts);
    if (!directory.has_value())
        return Failure(directory.error());
    const QString domain = QStringLiteral("gui/%1").arg(facts.uid);
    {
        // The job stays taken from here on by whichever of this process and
        // the supervisor lives, so no other bootstrap can start one beside it
        // even when this one is killed while the supervisor starts.
        JobRecord reserved(directory.value(), job.label);
        if (const Result<void> taken = reserved.reserve(); !taken.has_value())
            return taken;
        const ChildCommand supervise(self, {QStringLiteral("supervise"), domain, job.label, plistPath});
        if (const Result<void> started = startDetached(supervise, reserved.descriptor(), deadline); !started.has_value())
            return started;
    }

    const QStringList login {self, QStringLiteral("bootstrap"), domain, plistPath};
    if (const Result<void> written = writeAutostartEntry(facts, job.label, login); !written.has_value()) {
        // A job that would not come back at login is not what bootstrap promises.
        JobRecord record(directory.value(), job.label);
        if (const std::optional<pid_t> supervisor = record.holder())
            stopSupervisor(record, *supervisor, deadline);
        return Failure(QStringLiteral("cannot write %1: %2").arg(autostartPath(facts, job.label), written.error()));
    }
    return {};
}

void superviseAgent(const UserFacts &facts, const QString &label, const QString &plistPath)
{
    const auto fail = [](const QString &error) {
        reportFailure(kReportDescriptor, error);
        ::_exit(1);
    };
    // Keeps no folder of the caller's busy.
    if (::chdir("/") != 0)
        fail(QStringLiteral("cannot change to /"));
    const Result<QString> directory = openStateDirectory(facts);
    if (!directory.has_value())
        fail(directory.error());
    const Result<JobReading> reading = readJobDescription(plistPath);
    if (!reading.has_value())
        fail(reading.error());
    const JobDescription &job = reading.value().job;
    if (job.label != label)
        fail(QStringLiteral("%1 no longer describes %2").arg(plistPath, label));
    const JobLaunch launch(job, jobEnvironment(facts, job));
    superviseJob(job, reading.value().origin, launch, directory.value(), kHandedDescriptor, kReportDescriptor);
}
