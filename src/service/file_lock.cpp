#include "file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Holders keep a lock for milliseconds to a minute; a waiter that looks this
// often takes its turn well before anyone notices.
constexpr std::chrono::milliseconds kRetryInterval{20};

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

FileLock::FileLock(const QString &path, std::chrono::milliseconds limit)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (m_fd < 0) {
        m_error = systemError();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = systemError();
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kRetryInterval);
    }
    m_held = true;
}

FileLock::~FileLock()
{
    // Closing the only descriptor of the open file ends the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}
