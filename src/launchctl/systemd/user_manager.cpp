/*
 * Runs systemctl as a child process against one user's systemd manager and hands back its exit
 * status and text. reachUserManager is the gate: it checks the runtime folder and socket on disk,
 * then proves the manager answers by asking for its version through run. show also goes through
 * run and turns the printed lines into a map. The object keeps no state between calls beyond its
 * paths and the deadline, which the probe and later calls share.
 */
#include "user_manager.h"

#include "service_limits.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// lstat does not follow a link in the last path component, so a link to a directory fails S_ISDIR
// even when its target belongs to uid.
bool ownDirectory(const QString &path, uid_t uid)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == uid;
}

bool socketAt(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

UserManager::UserManager(QString systemctl, QString runtimeDirectory, CallDeadline deadline)
    : m_systemctl(std::move(systemctl))
    , m_runtimeDirectory(std::move(runtimeDirectory))
    , m_deadline(deadline)
{
}

SystemctlRun UserManager::run(const QStringList &arguments, std::chrono::milliseconds cap) const
{
    SystemctlRun result;
    const std::chrono::milliseconds limit = m_deadline.left(cap);
    // Leaving here keeps status at -1, and a negative limit never reaches waitForFinished, where
    // -1 means waiting without end.
    if (limit <= std::chrono::milliseconds::zero())
        return result;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDirectory);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(m_systemctl);
    process.setArguments(QStringList {QStringLiteral("--user"), QStringLiteral("--no-ask-password")} + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Also false when systemctl could not be started, so that case returns the same untouched
    // result with status -1.
    if (!process.waitForFinished(static_cast<int>(limit.count()))) {
        process.kill();
        process.waitForFinished(static_cast<int>(std::chrono::milliseconds(servicelimits::kChildEndWait).count()));
        return result;
    }
    // A crash leaves status at -1, though whatever was printed is still read below.
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

QMap<QString, QString> UserManager::show(const QString &unit, const QStringList &properties) const
{
    QStringList arguments {QStringLiteral("show"), unit};
    for (const QString &property : properties)
        arguments << QStringLiteral("-p") << property;
    const SystemctlRun shown = run(arguments);
    QMap<QString, QString> values;
    // Every requested name gets an entry first, which gives failed calls empty values and lets the
    // loop below drop names nobody asked for.
    for (const QString &property : properties)
        values.insert(property, QString());
    if (shown.status != 0)
        return values;
    for (const QString &line : shown.out.split(QLatin1Char('\n'))) {
        // Only the first equals sign separates: "Environment=A=1" gives the key Environment and
        // the value "A=1".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && values.contains(line.left(equals)))
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

std::optional<UserManager> reachUserManager(const QString &runtimeDirectory, uid_t uid, CallDeadline deadline)
{
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    // The checks on disk come first, so no process is started when the folder or socket is
    // missing.
    if (systemctl.isEmpty() || !QDir::isAbsolutePath(runtimeDirectory) || !ownDirectory(runtimeDirectory, uid)
        || !socketAt(runtimeDirectory + QStringLiteral("/systemd/private")))
        return std::nullopt;
    UserManager manager(systemctl, runtimeDirectory, deadline);
    // is-system-running or the session bus are no test: a working manager may
    // call itself "offline" or "degraded", and the bus may be missing.
    const SystemctlRun version = manager.run(
        {QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("Version"), QStringLiteral("--value")},
        servicelimits::kManagerProbe);
    if (version.status != 0)
        return std::nullopt;
    return manager;
}
