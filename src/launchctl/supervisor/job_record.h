#pragma once

#include "agent_origin.h"
#include "result.h"

#include <QString>

#include <optional>
#include <sys/types.h>

// One label's record in the state directory: <label>.lock and <label>.state.
//
// Whether a job is loaded is decided by locks, not by a pid in a file, so a
// supervisor that died in any way leaves no loaded job behind and a recycled
// pid can never pass for it. Byte 0 of the lock file carries an open file
// description's lock: a bootstrap takes it before it starts a supervisor and
// hands the description down to it, so the job stays taken from the
// bootstrap's test to the supervisor's end, whichever of them is killed when.
// Byte 2 carries the supervisor's own process lock, which names its pid, from
// the moment its state is written. Byte 1 is held briefly by whoever tests the
// others and acts on the answer, so that removing a stale state file cannot
// race a bootstrap taking the job. The lock file itself stays; the state file
// only says which processes run the job.
class JobRecord {
public:
    JobRecord(const QString &directory, const QString &label);
    ~JobRecord();
    JobRecord(const JobRecord &) = delete;
    JobRecord &operator=(const JobRecord &) = delete;

    // The pid of the supervisor running the job; 0 while the job is taken but
    // its supervisor is still starting (or runs in another pid namespace);
    // nothing when no process holds the job, and then a state file left behind
    // is removed. Not for the holders themselves: a lock never shows to its owner.
    std::optional<pid_t> holder();

    // A bootstrap takes the job, for as long as this record or a process it
    // hands descriptor() to keeps it open. Fails when another holds it or the
    // lock file cannot be opened.
    Result<void> reserve();
    int descriptor() const { return m_lock; }
    // The supervisor takes over the job from descriptor, which its bootstrap
    // handed down. Fails when descriptor is not this record's lock file.
    Result<void> adopt(int descriptor);
    // The supervisor shows its pid, once its state is written.
    void markRunning();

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
    QByteArray nativeLockPath() const;

    QString m_label;
    QString m_lockPath;
    QString m_statePath;
    int m_lock = -1;
};
