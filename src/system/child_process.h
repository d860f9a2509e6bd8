#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <sys/types.h>
#include <vector>

// How service control starts a child process. Everything the child needs is
// made ready before fork, so that between fork and exec the child makes only
// async-signal-safe calls: no allocation, no lock, no Qt.
//
// Two children start otherwise. A job's own process (JobLaunch) forks by
// itself and then calls becomeChild: it opens the job's logs and enters its
// working folder in the child, so that a failure there is the job's own,
// written to its log and told by its exit status. systemctl runs through
// QProcess (UserManager), as its output and errors are read back, which
// startChild does not collect.

// What the child gets in place of what it would inherit.
struct ChildSetup {
    static constexpr int kNullDevice = -1;

    // Descriptors of the parent that become the child's standard streams, or
    // kNullDevice for /dev/null.
    int input = kNullDevice;
    int output = kNullDevice;
    int error = kNullDevice;
    // Up to two more descriptors of the parent's, which the child gets as
    // descriptors kPassedDescriptor and the one after it; -1: none. Every other
    // descriptor is closed at exec.
    static constexpr int kPassedDescriptor = 3;
    static constexpr int kMostPassed = 2;
    std::array<int, kMostPassed> passed {-1, -1};

    enum class Grouping {
        Inherited,  // the parent's process group and session
        OwnGroup,   // a process group of its own, led by the child
        Detached,   // a new session that the child does not lead, so it can never
                    // acquire a controlling terminal; its parent is init
    };
    Grouping grouping = Grouping::Inherited;

    // Sent to the child when the thread that started it ends; 0: none. A parent
    // gone before the signal is set up ends the child at once.
    int parentDeathSignal = 0;
};

// A program path, its arguments and optionally exactly its environment, as
// execve takes them.
class ChildCommand {
public:
    // Without an environment the child gets the caller's own.
    ChildCommand(const QString &program, const QStringList &arguments,
                 const std::optional<QStringList> &environment = std::nullopt);
    ChildCommand(const ChildCommand &) = delete;
    ChildCommand &operator=(const ChildCommand &) = delete;

    const char *program() const { return m_argv.front(); }
    char *const *argv() const { return const_cast<char *const *>(m_argv.data()); }
    char *const *envp() const;

private:
    std::vector<QByteArray> m_strings;
    std::vector<const char *> m_argv;
    std::vector<const char *> m_envp;
    bool m_ownEnvironment = false;
};

// In the child, right after fork: every signal back to its default and none
// blocked, the standard streams and the passed descriptor in place, every
// other descriptor marked to close at exec, then the grouping and the
// parent-death signal. parent is the pid of the process that forked. Returns
// in the process that goes on to exec (with Detached, a grandchild); ends the
// child with status 126 when a step fails.
void becomeChild(const ChildSetup &setup, pid_t parent);

// fork, becomeChild and execve. The child's pid, or why it could not be
// started (fork, its preparation or exec failed); with Detached, 0 once it
// runs the program.
Result<pid_t> startChild(const ChildSetup &setup, const ChildCommand &command);
