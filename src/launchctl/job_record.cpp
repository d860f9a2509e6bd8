/*
 * Keeps the record of one label: fcntl locks tell who supervises it, and a small property list
 * tells which job process runs. The lock file is opened on first need and its descriptor stays
 * open as long as the object, since closing it would give up a claim. supervisor and claim both
 * work under a Guard, which makes testing the alive byte and acting on the answer one step for
 * other processes. The methods for the state file take no lock themselves.
 */
#include "job_record.h"

#include "plist_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Record locks may cover bytes past the end of a file, so the lock file can stay empty.
constexpr off_t kAliveByte = 0;
constexpr off_t kGuardByte = 1;

struct flock byteLock(short type, off_t byte)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

// A signal can interrupt the wait of F_SETLKW, which is then taken up again. With F_SETLK a lock
// held elsewhere gives false at once.
bool control(int fd, int command, struct flock *lock)
{
    while (::fcntl(fd, command, lock) == -1) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Held only around a test of the alive byte and what follows from it, by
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

// These locks belong to the process, and closing any descriptor of the file drops them all. A
// process that has claimed a job must therefore not open and close the same lock file again, for
// instance through a second JobRecord.
bool JobRecord::openLock()
{
    if (m_lock < 0)
        m_lock = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return m_lock >= 0;
}

std::optional<pid_t> JobRecord::supervisor()
{
    if (!openLock())
        return std::nullopt;
    const Guard guard(m_lock);
    if (!guard.held())
        return std::nullopt;
    // F_GETLK takes no lock. It overwrites the struct with the lock that stands in the way,
    // including its owner's pid, or sets the type to F_UNLCK when none does.
    struct flock lock = byteLock(F_WRLCK, kAliveByte);
    if (!control(m_lock, F_GETLK, &lock))
        return std::nullopt;
    if (lock.l_type != F_UNLCK)
        return lock.l_pid;
    // The guard is still held here, so no supervisor can claim the job between the test and the
    // removal.
    removeState();
    return std::nullopt;
}

bool JobRecord::claim()
{
    if (!openLock())
        return false;
    // Only the guard byte is released on return; the lock on the alive byte stays with the open
    // descriptor.
    const Guard guard(m_lock);
    struct flock lock = byteLock(F_WRLCK, kAliveByte);
    return guard.held() && control(m_lock, F_SETLK, &lock);
}

void JobRecord::writeState(pid_t supervisor, pid_t job, const AgentOrigin &origin) const
{
    const plistfile::Ptr state(plist_new_dict());
    storeOrigin(state.get(), origin);
    // The dictionary takes ownership of each node set into it, so only the root needs an owner
    // here.
    plist_dict_set_item(state.get(), "Label", plist_new_string(m_label.toUtf8().constData()));
    plist_dict_set_item(state.get(), "SupervisorPID", plist_new_uint(static_cast<uint64_t>(supervisor)));
    plist_dict_set_item(state.get(), "JobPID", plist_new_uint(static_cast<uint64_t>(job)));
    if (const std::optional<QByteArray> xml = plistfile::toXml(state.get()))
        plistfile::writeOwnerOnly(m_statePath, *xml);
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
    // writeState records 0 while no job runs, and a missing or mistyped JobPID leaves the 0 set
    // above, so these cases all read as no job.
    if (pid != 0)
        state.jobPid = static_cast<pid_t>(pid);
    return state;
}

void JobRecord::removeState() const
{
    QFile::remove(m_statePath);
}
