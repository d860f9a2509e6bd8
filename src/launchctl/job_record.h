#pragma once

#include "agent_origin.h"

#include <QString>

#include <optional>
#include <sys/types.h>

// One label's record in the state directory: <label>.lock and <label>.state.
//
// Whether a job is loaded is decided by a lock, not by a pid in a file: the
// supervisor holds a POSIX record lock on byte 0 of the lock file for as long as
// it lives, so a supervisor that died in any way leaves no loaded job behind and
// a recycled pid can never pass for it. A second lock, on byte 1, is held
// briefly by whoever tests byte 0 and acts on the answer, so that removing a
// stale state file cannot race a new supervisor taking the job. The lock file
// itself stays; the state file only says which processes run the job.
class JobRecord {
public:
    JobRecord(const QString &directory, const QString &label);
    ~JobRecord();
    JobRecord(const JobRecord &) = delete;
    JobRecord &operator=(const JobRecord &) = delete;

    // The pid of the supervisor holding the job, or nothing; a state file left
    // by a supervisor that is gone is removed. Not for the supervisor itself:
    // a process never sees its own lock.
    std::optional<pid_t> supervisor();

    // Takes the job for this process until it ends. False when another process
    // holds it or the lock file cannot be opened.
    bool claim();

    // Replaces the state file in one step; job is 0 while no job process runs.
    void writeState(pid_t supervisor, pid_t job, const AgentOrigin &origin) const;
    // What the state file says: the job's pid and the agent the supervisor
    // started from, each nothing when none is recorded.
    struct State {
        std::optional<pid_t> jobPid;
        std::optional<AgentOrigin> origin;
    };
    State state() const;
    void removeState() const;

private:
    bool openLock();

    QString m_label;
    QString m_lockPath;
    QString m_statePath;
    int m_lock = -1;
};
