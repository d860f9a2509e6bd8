#pragma once

#include <QString>

#include <chrono>

// An exclusive lock on a file (flock), held from construction to destruction.
// The kernel drops it when the process ends however it ends, so a crash never
// leaves it taken, and no child process inherits it.
class FileLock {
public:
    // Creates the file owner-only when missing, and its folder (mode 0700)
    // when that is missing too, then waits up to limit for the lock, taking
    // it the moment its holder lets go.
    FileLock(const QString &path, std::chrono::milliseconds limit);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return m_held; }
    // Why it is not held: the system's description when the file could not
    // be opened; empty when another holder kept it past the limit.
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_held = false;
    QString m_error;
};
