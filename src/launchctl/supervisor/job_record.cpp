/*
 * Decides who holds a job by locking single bytes of its lock file, and keeps a property list
 * beside it with the pids and the agent. A bootstrap calls reserve(); the supervisor calls
 * adopt(), writeState() and markRunning() in that order; other processes ask holder(). Locking
 * goes through the one descriptor in m_lock, because closing a second one on the same file would
 * drop this process's own locks on bytes 1 and 2.
 */
#include "job_record.h"

#include "owner_only_file.h"
#include "plist_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t kTakenByte = 0;
constexpr off_t kGuardByte = 1;
constexpr off_t kRunningByte = 2;

struct flock byteLock(short type, off_t byte)
{
    // Zeroed because the open file description commands reject a lock whose l_pid is not 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

bool control(int fd, int command, struct flock *lock)
{
    // Retries only an interrupted call; with F_SETLK a byte held elsewhere comes back as false at
    // once.
    while (::fcntl(fd, command, lock) == -1) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Held only around a test of the other bytes and what follows from it, by
// processes that never block while holding it.
class Guard {
public:
    explicit Guard(int fd) : m_fd(fd)
    {
        struct flock lock = byteLock(F_WRLCK, kGuardByte);
        m_held = control(m_fd, F_SETLKW, &lock);
    }
    ~Guard()
    {
        struct flock lock = byteLock(F_UNLCK, kGuardByte);
        if (m_held)
            control(m_fd, F_SETLK, &lock);
    }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

} // namespace

JobRecord::JobRecord(const QString &directory, const QString &label)
    : m_label(label)
    , m_lockPath(directory + QLatin1Char('/') + label + QStringLiteral(".lock"))
    , m_statePath(directory + QLatin1Char('/') + label + QStringLiteral(".state"))
{
}

JobRecord::~JobRecord()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

QByteArray JobRecord::nativeLockPath() const
{
    return QFile::encodeName(m_lockPath);
}

bool JobRecord::openLock()
{
    if (m_lock < 0)
        m_lock = ::open(nativeLockPath().constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return m_lock >= 0;
}

std::optional<pid_t> JobRecord::holder()
{
    if (!openLock())
        return std::nullopt;
    const Guard guard(m_lock);
    if (!guard.held())
        return std::nullopt;
    // Asks about a write lock without taking it: l_type turns to F_UNLCK when nothing is in the
    // way, otherwise l_pid names the owner.
    struct flock running = byteLock(F_WRLCK, kRunningByte);
    if (!control(m_lock, F_GETLK, &running))
        return std::nullopt;
    if (running.l_type != F_UNLCK)
        return running.l_pid;
    struct flock taken = byteLock(F_WRLCK, kTakenByte);
    if (!control(m_lock, F_OFD_GETLK, &taken))
        return std::nullopt;
    if (taken.l_type != F_UNLCK)
        return 0;
    // Reached only with both bytes free and the guard still held, so no reserve() can come between
    // the tests and the removal.
    removeState();
    return std::nullopt;
}

Result<void> JobRecord::reserve()
{
    if (!openLock())
        return Failure(QStringLiteral("cannot open %1").arg(m_lockPath));
    const Guard guard(m_lock);
    struct flock lock = byteLock(F_WRLCK, kTakenByte);
    // Does not wait: a byte already locked through another description fails at once. The guard
    // ends with this function, while byte 0 stays locked until the last descriptor sharing this
    // description is closed.
    if (!guard.held() || !control(m_lock, F_OFD_SETLK, &lock))
        return Failure(QStringLiteral("%1 is already loaded").arg(m_label));
    return {};
}

Result<void> JobRecord::adopt(int descriptor)
{
    const Failure notHanded(QStringLiteral("%1 was not handed to this supervisor").arg(m_label));
    struct stat handed {};
    struct stat named {};
    // Same device and inode means the same file, whatever path opened it; lstat keeps a symbolic
    // link at the lock path from matching its target.
    if (::fstat(descriptor, &handed) != 0 || ::lstat(nativeLockPath().constData(), &named) != 0
        || handed.st_dev != named.st_dev || handed.st_ino != named.st_ino)
        return notHanded;
    // Kept from the job, which must never hold its own record.
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    m_lock = descriptor;
    // A lock of the same description only confirms itself.
    struct flock lock = byteLock(F_WRLCK, kTakenByte);
    if (!control(m_lock, F_OFD_SETLK, &lock))
        return notHanded;
    return {};
}

void JobRecord::markRunning()
{
    // A process lock is not inherited across fork, so a job started earlier does not hold this
    // byte.
    struct flock lock = byteLock(F_WRLCK, kRunningByte);
    control(m_lock, F_SETLK, &lock);
}

void JobRecord::writeState(pid_t supervisor, pid_t job, const AgentOrigin &origin) const
{
    const plistfile::Ptr state(plist_new_dict());
    storeOrigin(state.get(), origin);
    plist_dict_set_item(state.get(), "Label", plist_new_string(m_label.toUtf8().constData()));
    plist_dict_set_item(state.get(), "SupervisorPID", plist_new_uint(static_cast<uint64_t>(supervisor)));
    plist_dict_set_item(state.get(), "JobPID", plist_new_uint(static_cast<uint64_t>(job)));
    if (const Result<QByteArray> xml = plistfile::toXml(state.get()); xml.has_value())
        (void)writeOwnerOnly(m_statePath, xml.value());
}

JobRecord::State JobRecord::state() const
{
    const plistfile::Ptr file = plistfile::readDictionary(m_statePath);
    if (!file)
        return {};
    State state{std::nullopt, loadOrigin(file.get())};
    plist_t node = plist_dict_get_item(file.get(), "JobPID");
    uint64_t pid = 0;
    if (node && plist_get_node_type(node) == PLIST_UINT)
        plist_get_uint_val(node, &pid);
    // writeState() stores 0 while no job runs, and a missing or differently typed node leaves pid
    // at 0 too; both come back as no pid.
    if (pid != 0)
        state.jobPid = static_cast<pid_t>(pid);
    return state;
}

void JobRecord::removeState() const
{
    QFile::remove(m_statePath);
}
