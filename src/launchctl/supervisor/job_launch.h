#pragma once

#include "child_process.h"
#include "job_description.h"
#include "result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <sys/types.h>

// Everything a job's process needs, converted before fork so that the child
// only makes system calls between fork and exec.
class JobLaunch {
public:
    JobLaunch(const JobDescription &job, const QMap<QString, QString> &environment);
    JobLaunch(const JobLaunch &) = delete;
    JobLaunch &operator=(const JobLaunch &) = delete;

    // Starts the job as the leader of a process group of its own: the program
    // arguments as the argument vector (the first one is the path to execute, no
    // shell and no search), in the working directory, with exactly the given
    // environment, standard input from /dev/null, standard output and error
    // appended to their files (created 0600). The pid, which is also the group
    // id; fails when fork does.
    Result<pid_t> start() const;

private:
    // Says on standard error what went wrong, then ends the child.
    [[noreturn]] void fail(const char *what, int error, int status) const;

    ChildCommand m_command;
    QByteArray m_workingDirectory;
    QByteArray m_standardOut;
    QByteArray m_standardError;
};
