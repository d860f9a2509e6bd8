#include "supervisor.h"

#include "detached_process.h"
#include "job_record.h"
#include "process_group.h"
#include "signal_wait.h"

#include <sys/prctl.h>
#include <unistd.h>

void superviseJob(const JobDescription &job, const AgentOrigin &origin, const JobLaunch &launch,
                  const QString &stateDirectory, int recordFd, int reportFd)
{
    JobRecord record(stateDirectory, job.label);
    if (const Result<void> adopted = record.adopt(recordFd); !adopted.has_value()) {
        reportFailure(reportFd, adopted.error());
        ::_exit(1);
    }
    SignalWait incoming;
    // Whatever the job leaves orphaned becomes ours to reap and to end with its
    // group, instead of lingering under init.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    const pid_t self = ::getpid();
    pid_t running = 0;
    SignalWait::Clock::time_point lastStart;
    const auto start = [&] {
        lastStart = SignalWait::Clock::now();
        // A job that could not be forked counts as ended: KeepAlive tries again
        // after the throttle.
        running = launch.start().value_or(0);
        record.writeState(self, running, origin);
    };

    if (job.runAtLoad || job.keepAlive) {
        if (!requiredFilesExist(job)) {
            reportFailure(reportFd, QStringLiteral("%1 is missing").arg(requiredFiles(job).join(QStringLiteral(" or "))));
            ::_exit(1);
        }
        start();
    } else
        record.writeState(self, 0, origin);
    record.markRunning();
    reportReady(reportFd);

    const auto throttle = std::chrono::seconds(job.throttleInterval);
    while (!incoming.stopRequested()) {
        std::optional<SignalWait::Clock::time_point> restartAt;
        if (running == 0 && job.keepAlive)
            restartAt = lastStart + throttle;
        const int signal = incoming.next(restartAt);
        if (signal == 0) {
            // A removed program (its package purged, its folder moved) is not
            // retried for ever: the supervisor ends, as a unit's condition fails.
            if (!requiredFilesExist(job))
                break;
            start();
        } else if (signal == SIGCHLD && reapChildren(running)) {
            endProcessGroup(running, incoming);
            running = 0;
            record.writeState(self, 0, origin);
        }
    }
    if (running != 0)
        endProcessGroup(running, incoming);
    record.removeState();
    ::_exit(0);
}
