/*
 * Talks to a user's systemd manager by starting systemctl once per call, with a time limit given
 * for each call and no deadline shared between them. reachUserManager yields a manager only after
 * the folder, the socket and a version query have all passed. Everything goes through run, whose
 * status stays -1 unless systemctl exits normally; show builds on that and gives empty values for
 * any nonzero status.
 */
#include "user_manager.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// A manager that cannot say its version this fast is no engine to rely on;
// is-system-running or the session bus are no test: a working manager may
// call itself "offline" or "degraded", and the bus may be missing.
constexpr auto kProbeLimit = 5s;

bool ownDirectory(const QString &path, uid_t uid)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == uid;
}

// A link standing at this path is not accepted, since lstat reports the link itself and not the
// socket behind it.
bool socketAt(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

UserManager::UserManager(QString systemctl, QString runtimeDirectory)
    : m_systemctl(std::move(systemctl))
    , m_runtimeDirectory(std::move(runtimeDirectory))
{
}

SystemctlRun UserManager::run(const QStringList &arguments, std::chrono::milliseconds limit) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited value, so systemctl looks for the manager in the folder that was
    // checked and not in the caller's own.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDirectory);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(m_systemctl);
    process.setArguments(QStringList {QStringLiteral("--user"), QStringLiteral("--no-ask-password")} + arguments);
    // Together with --no-ask-password this keeps systemctl from waiting for input that nobody
    // would give.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    SystemctlRun result;
    if (!process.waitForFinished(static_cast<int>(limit.count()))) {
        process.kill();
        // Gives the killed child time to be reaped before process is destroyed. A hanging probe
        // can therefore outlast kProbeLimit: 5 s there, then up to 5 s here.
        process.waitForFinished(5000);
        return result;
    }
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
    // Callers can look up any property they asked for, even after a failure; an empty value does
    // not tell whether the call failed or the property is unset.
    for (const QString &property : properties)
        values.insert(property, QString());
    if (shown.status != 0)
        return values;
    for (const QString &line : shown.out.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips the empty piece after the last newline and lines that start with an equals sign.
        if (equals > 0 && values.contains(line.left(equals)))
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

std::optional<UserManager> reachUserManager(const QString &runtimeDirectory, uid_t uid)
{
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty() || !QDir::isAbsolutePath(runtimeDirectory) || !ownDirectory(runtimeDirectory, uid)
        || !socketAt(runtimeDirectory + QStringLiteral("/systemd/private")))
        return std::nullopt;
    UserManager manager(systemctl, runtimeDirectory);
    const SystemctlRun version =
        manager.run({QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("Version"), QStringLiteral("--value")}, kProbeLimit);
    // Only the exit status counts; the version text is not looked at.
    if (version.status != 0)
        return std::nullopt;
    return manager;
}
