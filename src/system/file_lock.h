#pragma once

#include "result.h"

#include <QString>

#include <chrono>
#include <optional>
#include <utility>

// An exclusive lock on a file (flock), held for the life of the object that
// took it. The kernel drops it when the process ends however it ends, so a
// crash never leaves it taken, and no child process inherits it.
class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {}
    FileLock(FileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileLock &operator=(FileLock &&) = delete;
    ~FileLock();

private:
    int m_fd;
};

// Creates the file owner-only when missing, and its folder (mode 0700) when
// that is missing too, then waits up to limit for the lock, taking it the
// moment its holder lets go. The lock; nothing when another holder kept it
// past the limit; the system's description when the file could not be opened
// or locked.
Result<std::optional<FileLock>> takeFileLock(const QString &path, std::chrono::milliseconds limit);
