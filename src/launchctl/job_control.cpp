#include "job_control.h"

#include "autostart_entry.h"
#include "detached_process.h"
#include "job_description.h"
#include "job_label.h"
#include "job_launch.h"
#include "job_record.h"
#include "state_directory.h"
#include "supervisor.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The supervisor gives the job five seconds after SIGTERM and its leftovers
// five more after SIGKILL; this leaves room beyond both.
constexpr auto kStopTimeout = 15s;
constexpr auto kStopPoll = 20ms;

bool stopSupervisor(JobRecord &record, pid_t supervisor)
{
    // A holder in another pid namespace shows as pid 0, and kill(0) would hit
    // our own process group.
    if (supervisor <= 0)
        return false;
    ::kill(supervisor, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (record.supervisor() != supervisor)
            return true;
        std::this_thread::sleep_for(kStopPoll);
    }
    return false;
}

// Opens the state directory for a print or bootout target; the error is already told.
std::optional<QString> targetDirectory(const Command &command, const UserFacts &facts)
{
    if (!safeLabel(command.label)) {
        complain(QStringLiteral("\"%1\" cannot name a job").arg(command.label));
        return std::nullopt;
    }
    const StateDirectory directory = openStateDirectory(facts);
    if (!directory.error.isEmpty()) {
        complain(directory.error);
        return std::nullopt;
    }
    return directory.path;
}

QMap<QString, QString> jobEnvironment(const UserFacts &facts, const JobDescription &job)
{
    QMap<QString, QString> environment = baseEnvironment(facts);
    environment.insert(job.environment);
    return environment;
}

} // namespace

void complain(const QString &message)
{
    QString line = message;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::fprintf(stderr, "connector-launchctl: %s\n", line.toLocal8Bit().constData());
}

int printJob(const Command &command, const UserFacts &facts)
{
    const std::optional<QString> directory = targetDirectory(command, facts);
    if (!directory)
        return 1;
    JobRecord record(*directory, command.label);
    const std::optional<pid_t> supervisor = record.supervisor();
    if (!supervisor) {
        complain(QStringLiteral("no job %1 is loaded").arg(command.label));
        return 1;
    }
    std::printf("label = %s\nsupervisor = %d\n", command.label.toLocal8Bit().constData(), static_cast<int>(*supervisor));
    if (const std::optional<pid_t> job = record.jobPid())
        std::printf("pid = %d\n", static_cast<int>(*job));
    return 0;
}

int bootoutJob(const Command &command, const UserFacts &facts)
{
    const std::optional<QString> directory = targetDirectory(command, facts);
    if (!directory)
        return 1;
    JobRecord record(*directory, command.label);
    const std::optional<pid_t> supervisor = record.supervisor();
    if (!supervisor) {
        // Nothing runs the job, so an entry left behind could only start it again.
        removeAutostartEntry(facts, command.label);
        complain(QStringLiteral("no job %1 is loaded").arg(command.label));
        return 1;
    }
    // A job that did not stop keeps its entry: a failed bootout changes nothing.
    if (!stopSupervisor(record, *supervisor)) {
        complain(QStringLiteral("job %1 did not stop").arg(command.label));
        return 1;
    }
    removeAutostartEntry(facts, command.label);
    return 0;
}

int bootstrapJob(const Command &command, const UserFacts &facts)
{
    // The autostart entry runs at login from wherever the session starts, so it
    // needs both paths whole.
    const QString plistPath = QFileInfo(command.plistPath).absoluteFilePath();
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (self.isEmpty()) {
        complain(QStringLiteral("cannot find this program's own path"));
        return 1;
    }
    const JobReading reading = readJobDescription(plistPath);
    if (!reading.job) {
        complain(reading.error);
        return 1;
    }
    const JobDescription &job = *reading.job;
    const StateDirectory directory = openStateDirectory(facts);
    if (!directory.error.isEmpty()) {
        complain(directory.error);
        return 1;
    }
    JobRecord record(directory.path, job.label);
    if (record.supervisor()) {
        complain(QStringLiteral("%1 is already loaded").arg(job.label));
        return 1;
    }

    const JobLaunch launch(job, jobEnvironment(facts, job));
    const QString failure = runDetached([&](int reportFd) { superviseJob(job, launch, directory.path, reportFd); });
    if (!failure.isEmpty()) {
        complain(failure);
        return 1;
    }

    const QStringList login {self, QStringLiteral("bootstrap"), QStringLiteral("gui/%1").arg(facts.uid), plistPath};
    if (const std::optional<QString> error = writeAutostartEntry(facts, job.label, login)) {
        // A job that would not come back at login is not what bootstrap promises.
        if (const std::optional<pid_t> supervisor = record.supervisor())
            stopSupervisor(record, *supervisor);
        complain(QStringLiteral("cannot write %1: %2").arg(autostartPath(facts, job.label), *error));
        return 1;
    }
    return 0;
}
