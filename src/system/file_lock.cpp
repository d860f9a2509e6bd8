#include "file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 once fd holds the lock, else errno; blocks when block says so.
int lockFile(int fd, bool block)
{
    while (::flock(fd, LOCK_EX | (block ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// A blocking flock runs in a thread of its own, as nothing can wait for one
// with a limit. When the waiter gives up first, the descriptor passes to that
// thread, which closes it once its flock returns: a turn taken too late is
// given back at once.
struct Wait {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    int result = 0;
};

// 0 once fd holds the lock, EWOULDBLOCK when limit passed first (fd then
// belongs to the waiting thread), else errno.
int waitForLock(int fd, std::chrono::milliseconds limit)
{
    const auto wait = std::make_shared<Wait>();
    std::thread([wait, fd] {
        const int result = lockFile(fd, true);
        const std::lock_guard<std::mutex> lock(wait->mutex);
        wait->done = true;
        wait->result = result;
        if (wait->abandoned)
            ::close(fd);
        wait->ended.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(wait->mutex);
    if (!wait->ended.wait_for(lock, limit, [&] { return wait->done; })) {
        wait->abandoned = true;
        return EWOULDBLOCK;
    }
    return wait->result;
}

} // namespace

Result<std::optional<FileLock>> takeFileLock(const QString &path, std::chrono::milliseconds limit)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return Failure(systemError(errno));
    int result = lockFile(fd, false);
    if (result == EWOULDBLOCK && limit.count() > 0) {
        result = waitForLock(fd, limit);
        // The waiting thread now owns the descriptor.
        if (result == EWOULDBLOCK)
            return std::optional<FileLock>();
    }
    if (result == 0)
        return std::optional<FileLock>(std::in_place, fd);
    ::close(fd);
    if (result == EWOULDBLOCK)
        return std::optional<FileLock>();
    return Failure(systemError(result));
}

FileLock::~FileLock()
{
    // Closing the only descriptor of the open file ends the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}
