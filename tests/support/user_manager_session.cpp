/*
 * Brings up a systemd user manager for the test account and takes it down again. start() rebuilds
 * the runtime folder, launches unshare with kScript, which enters the cgroup folders and then
 * becomes the manager, and polls until systemctl gets an answer. The destructor works out the same
 * paths again to remove what was made. Mounting, creating cgroups and changing owners all need
 * root.
 */
#include "user_manager_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kCgroupName[] = "zorva-e2e-user-manager";

// Runs as root in the new mount namespace, then becomes the user and the
// manager: the cgroup folders come first, "--" ends them, the command follows.
constexpr char kScript[] = R"(set -e
uid=$1 gid=$2; shift 2
mount -t tmpfs -o mode=0755 tmpfs /run/systemd
mkdir /run/systemd/system
while [ "$1" != -- ]; do
  mkdir -p "$1"
  chown -R "$uid:$gid" "$1"
  echo $$ > "$1/cgroup.procs"
  shift
done
shift
exec "$@"
)";

} // namespace

// Only a reference is kept, so the account has to outlive the session: the destructor still uses
// it.
UserManagerSession::UserManagerSession(const TestAccount &user) : m_user(user) {}

UserManagerSession::~UserManagerSession()
{
    stop();
    m_user.killProcesses();
    // Depth first: a cgroup folder goes only once its children and processes have.
    for (const QString &top : cgroupFolders()) {
        // rmdir and not a recursive delete, since the kernel's own files in a cgroup folder cannot
        // be unlinked but vanish with the folder.
        runAsRoot({QStringLiteral("find"), top, QStringLiteral("-depth"), QStringLiteral("-type"), QStringLiteral("d"),
                   QStringLiteral("-exec"), QStringLiteral("rmdir"), QStringLiteral("{}"), QStringLiteral(";")});
    }
    QDir(runtimeDirectory()).removeRecursively();
}

QString UserManagerSession::runtimeDirectory() const
{
    return QStringLiteral("/run/user/%1").arg(m_user.uid());
}

QStringList UserManagerSession::cgroupFolders() const
{
    // Hybrid (v1 with the unified hierarchy beside it) or unified alone.
    QStringList folders;
    // Where both hierarchies are mounted this gives two folders, and the script joins each of
    // them; where neither is, the one folder is /sys/fs/cgroup/zorva-e2e-user-manager.
    for (const char *hierarchy : {"/sys/fs/cgroup/unified", "/sys/fs/cgroup/systemd"}) {
        if (QFileInfo::exists(QLatin1String(hierarchy) + QStringLiteral("/cgroup.procs")))
            folders.append(QLatin1String(hierarchy) + QLatin1Char('/') + QLatin1String(kCgroupName));
    }
    if (folders.isEmpty())
        folders.append(QStringLiteral("/sys/fs/cgroup/") + QLatin1String(kCgroupName));
    return folders;
}

std::optional<QString> UserManagerSession::start()
{
    if (!QFileInfo::exists(QStringLiteral("/lib/systemd/systemd")))
        return QStringLiteral("systemd is not installed");
    if (!QFileInfo::exists(QStringLiteral("/run/systemd")) && !QDir().mkpath(QStringLiteral("/run/systemd")))
        return QStringLiteral("cannot create /run/systemd");
    const QString runtime = runtimeDirectory();
    // The mkdir below fails on an existing folder, so one left by an earlier session has to go
    // first, along with any stale socket that the polling would take for the new manager's.
    QDir(runtime).removeRecursively();
    const QByteArray native = QFile::encodeName(runtime);
    if (!QDir().mkpath(QStringLiteral("/run/user")) || ::chmod("/run/user", 0755) != 0 || ::mkdir(native.constData(), 0700) != 0
        || ::chown(native.constData(), m_user.uid(), static_cast<gid_t>(-1)) != 0)
        return QStringLiteral("cannot create %1").arg(runtime);

    m_manager = std::make_unique<QProcess>();
    m_manager->setProgram(QStringLiteral("unshare"));
    // After the script, sh becomes $0, the uid $1 and the gid $2; the cgroup folders run up to
    // "--", and the rest is what the script executes. Neither unshare nor the shell forks for it,
    // so the signal from stop() reaches that command and not a shell waiting in front of it.
    m_manager->setArguments(QStringList {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                         QStringLiteral("/bin/sh"), QStringLiteral("-c"), QLatin1String(kScript), QStringLiteral("sh"),
                                         QString::number(m_user.uid()), QString::number(m_user.gid())}
                            + cgroupFolders() + QStringList {QStringLiteral("--")}
                            + m_user.commandLine({QStringLiteral("XDG_RUNTIME_DIR=") + runtime},
                                                 {QStringLiteral("/lib/systemd/systemd"), QStringLiteral("--user")}));
    m_manager->setProcessChannelMode(QProcess::MergedChannels);
    m_manager->start();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const QStringList version {QStringLiteral("env"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                               QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("show"),
                               QStringLiteral("-p"), QStringLiteral("Version"), QStringLiteral("--value")};
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_manager->state() == QProcess::NotRunning)
            break;
        // The file test spares a systemctl call while there is no socket yet; the call then proves
        // that the manager answers.
        if (QFileInfo::exists(runtime + QStringLiteral("/systemd/private")) && m_user.run(version).status == 0)
            return std::nullopt;
        QThread::msleep(100);
    }
    m_manager->waitForFinished(100);
    // Read before stop(), which destroys the process object and its buffered output with it.
    const QString output = QString::fromLocal8Bit(m_manager->readAll()).trimmed();
    stop();
    return QStringLiteral("the user manager did not come up: ") + output.right(400);
}

void UserManagerSession::stop()
{
    // Allows repeated calls, as when a failed start() is followed by the destructor.
    if (!m_manager)
        return;
    // SIGTERM makes a user manager go to exit.target, stopping its units first.
    m_manager->terminate();
    if (!m_manager->waitForFinished(20000)) {
        m_manager->kill();
        m_manager->waitForFinished(5000);
    }
    m_manager.reset();
}
