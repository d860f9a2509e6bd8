/*
 * Creates a system account with a throwaway folder and runs commands as that account from a test
 * that is itself root. prepare() has to succeed first: it fills in the ids and folders on which
 * the other methods rest. Commands run here, root's or the user's, pass through finish(), which
 * bounds their time and turns the outcome into a CommandResult. The account's processes are found
 * by their owner in /proc, so ones left by an earlier run are seen too.
 */
#include "unprivileged_user.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>

namespace {

constexpr char kUserName[] = "zorva-e2e";
constexpr int kCommandLimitMs = 60000;

// Blocks until the process ends or the limit passes. A program that cannot be started also makes
// the wait return false, so a missing tool, a timeout and a crash all leave status at -1; after a
// normal exit it is the program's own code.
CommandResult finish(QProcess &process)
{
    CommandResult result;
    process.start();
    if (!process.waitForFinished(kCommandLimitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

CommandResult runAsRoot(const QStringList &command)
{
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    // Discarding standard output leaves out empty for root's commands; err still carries the text
    // for a failure message.
    process.setStandardOutputFile(QProcess::nullDevice());
    return finish(process);
}

std::optional<QString> UnprivilegedUser::prepare(UnprivilegedUser &user)
{
    if (!::getpwnam(kUserName)) {
        const CommandResult added = runAsRoot({QStringLiteral("useradd"), QStringLiteral("--system"), QStringLiteral("--user-group"),
                                               QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                                               QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                                               QStringLiteral("/usr/sbin/nologin"), QLatin1String(kUserName)});
        if (added.status != 0)
            return QStringLiteral("useradd failed: ") + added.err;
    }
    // Looked up again, since useradd may only just have added the entry. The struct lies in
    // storage that a later getpwnam may overwrite, so both ids are copied at once.
    const struct passwd *entry = ::getpwnam(kUserName);
    if (!entry)
        return QStringLiteral("no account %1").arg(QLatin1String(kUserName));
    // processes() matches on this uid, which starts as 0, root's own, so it has to be set before
    // killProcesses() below is reached.
    user.m_uid = entry->pw_uid;
    user.m_gid = entry->pw_gid;
    if (!user.m_root.isValid() || !QDir().mkpath(user.home()))
        return QStringLiteral("cannot create the user's folder");
    user.m_runtime = user.m_root.filePath(QStringLiteral("run"));
    const QByteArray runtime = QFile::encodeName(user.m_runtime);
    if (::mkdir(runtime.constData(), 0700) != 0)
        return QStringLiteral("cannot create the user's runtime folder");
    // Root made these folders, and QTemporaryDir lets only the owner in, so without the change of
    // owner the user could not even enter the top one.
    for (const QString &path : {user.folder(), user.home(), user.m_root.filePath(QStringLiteral("run"))}) {
        if (::chown(QFile::encodeName(path).constData(), user.m_uid, user.m_gid) != 0)
            return QStringLiteral("cannot give %1 to the user").arg(path);
    }
    // connector-launchctl finds its records from the password database's home
    // alone, so that has to be the fresh one too; usermod refuses to move the
    // home of an account with live processes, which only an earlier run can have left.
    user.killProcesses();
    const CommandResult moved = runAsRoot({QStringLiteral("usermod"), QStringLiteral("--home"), user.home(), QLatin1String(kUserName)});
    if (moved.status != 0)
        return QStringLiteral("usermod failed: ") + moved.err;
    return std::nullopt;
}

std::optional<QString> UnprivilegedUser::copyIn(const QString &path, const QString &name) const
{
    const QString copy = m_root.filePath(name);
    if (runAsRoot({QStringLiteral("cp"), QStringLiteral("-R"), QStringLiteral("-P"), path, copy}).status != 0)
        return std::nullopt;
    const QString owner = QStringLiteral("%1:%2").arg(m_uid).arg(m_gid);
    // -h gives the user a link itself and not the file it points to, which may lie outside the
    // folder.
    if (runAsRoot({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("-h"), owner, copy}).status != 0)
        return std::nullopt;
    return copy;
}

CommandResult UnprivilegedUser::run(const QStringList &command) const
{
    QProcess process;
    process.setProgram(QStringLiteral("runuser"));
    process.setArguments(commandLine({}, command));
    process.setWorkingDirectory(m_root.path());
    return finish(process);
}

QStringList UnprivilegedUser::commandLine(const QStringList &environment, const QStringList &command) const
{
    // env sets its variables from left to right, so a value in the environment argument replaces
    // the same name from environment(). With XDG_RUNTIME_DIR=/tmp/a passed in, the command sees
    // /tmp/a and not m_runtime.
    return QStringList {QStringLiteral("-u"), QLatin1String(kUserName), QStringLiteral("--"), QStringLiteral("env"),
                        QStringLiteral("-i")}
        + this->environment() + environment + command;
}

QStringList UnprivilegedUser::environment() const
{
    QStringList variables {QStringLiteral("HOME=") + home(),
                           QStringLiteral("XDG_RUNTIME_DIR=") + m_runtime,
                           QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("LANG=C.UTF-8")};
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            variables << QLatin1String(name) + QLatin1Char('=') + qEnvironmentVariable(name);
    }
    return variables;
}

std::vector<pid_t> UnprivilegedUser::processes() const
{
    std::vector<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        struct stat status {};
        // A process may end between the listing and these calls, so a failed stat or open just
        // skips it.
        if (!numeric || ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &status) != 0
            || status.st_uid != m_uid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name in parentheses may itself hold spaces and parentheses, so the state is sought
        // after the last one. In "812 (a) b) Z 1" that is at index 9, and the one character at 11
        // is Z, a zombie.
        const qsizetype end = text.lastIndexOf(')');
        if (end >= 0 && text.mid(end + 2, 1) != "Z")
            pids.push_back(pid);
    }
    return pids;
}

QStringList UnprivilegedUser::buildsOf(const QByteArray &commandPart) const
{
    const auto procFile = [](pid_t pid, const char *name) {
        QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QStringList builds;
    for (pid_t pid : processes()) {
        // NUL bytes separate the arguments in cmdline, so a commandPart with a space in it does
        // not match across two arguments.
        if (!procFile(pid, "cmdline").contains(commandPart))
            continue;
        for (const QByteArray &variable : procFile(pid, "environ").split('\0')) {
            if (variable.startsWith("ZORVA_MOBILE_BUNDLE_BUILD="))
                builds << QString::fromUtf8(variable.mid(variable.indexOf('=') + 1));
        }
    }
    return builds;
}

void UnprivilegedUser::killProcesses() const
{
    for (pid_t pid : processes())
        ::kill(pid, SIGKILL);
}
