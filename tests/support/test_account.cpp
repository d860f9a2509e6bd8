/*
 * Sets up a system account with a fresh home, runs commands as it and clears up its processes, and
 * places a built bundle in its folder. The test itself has to run as root, since it creates the
 * account, hands over files and switches user. prepare() comes first: it finds the ids that the
 * command lines, copyIn() and processes() all depend on. run() and start() share commandLine(), so
 * both give a command the same user and environment. InstalledBundle builds on this and keeps a
 * reference to the account, which must outlive it.
 */
#include "test_account.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>

namespace {

constexpr char kUserName[] = "zorva-e2e";
constexpr int kCommandLimitMs = 60000;

} // namespace

TestAccount::~TestAccount()
{
    // Unprepared, the uid is root's.
    if (m_prepared)
        killProcesses();
}

// Meant to be called once per object: a second call would fail at mkdir(), as the runtime folder
// is already there. An account left from an earlier run is reused.
Result<void> TestAccount::prepare()
{
    if (!::getpwnam(kUserName)) {
        const CommandResult added = runAsRoot({QStringLiteral("useradd"), QStringLiteral("--system"), QStringLiteral("--user-group"),
                                               QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                                               QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                                               QStringLiteral("/usr/sbin/nologin"), QLatin1String(kUserName)});
        if (added.status != 0)
            return Failure(QStringLiteral("useradd failed: ") + added.err);
    }
    // Looked up again even after useradd, because the system picks the ids.
    const struct passwd *entry = ::getpwnam(kUserName);
    if (!entry)
        return Failure(QStringLiteral("no account %1").arg(QLatin1String(kUserName)));
    m_uid = entry->pw_uid;
    m_gid = entry->pw_gid;
    if (!m_root.isValid() || !QDir().mkpath(home()))
        return Failure(QStringLiteral("cannot create the account's folder"));
    m_runtime = m_root.filePath(QStringLiteral("run"));
    const QByteArray runtime = QFile::encodeName(m_runtime);
    // The mode is given at creation, so the runtime folder is at no moment open to others.
    if (::mkdir(runtime.constData(), 0700) != 0)
        return Failure(QStringLiteral("cannot create the account's runtime folder"));
    // Root has created all three, and the temporary folder admits only its owner, so until it is
    // handed over the account could not even reach its home.
    for (const QString &path : {folder(), home(), m_root.filePath(QStringLiteral("run"))}) {
        if (::chown(QFile::encodeName(path).constData(), m_uid, m_gid) != 0)
            return Failure(QStringLiteral("cannot give %1 to the account").arg(path));
    }
    // connector-launchctl finds its records from the password database's home
    // alone, so that has to be the fresh one too; usermod refuses to move the
    // home of an account with live processes, which only an earlier run can have left.
    killProcesses();
    const CommandResult moved = runAsRoot({QStringLiteral("usermod"), QStringLiteral("--home"), home(), QLatin1String(kUserName)});
    if (moved.status != 0)
        return Failure(QStringLiteral("usermod failed: ") + moved.err);
    m_prepared = true;
    return {};
}

// Copying as root lets the source be a folder the account cannot read. The name has to be new: if
// a folder of that name exists, cp puts a copied folder inside it, and the path returned would be
// the wrong one.
Result<QString> TestAccount::copyIn(const QString &path, const QString &name) const
{
    const QString copy = m_root.filePath(name);
    const CommandResult copied = runAsRoot({QStringLiteral("cp"), QStringLiteral("-R"), QStringLiteral("-P"), path, copy});
    if (copied.status != 0)
        return Failure(QStringLiteral("cannot copy %1 into the account's folder: ").arg(path) + copied.err);
    const QString owner = QStringLiteral("%1:%2").arg(m_uid).arg(m_gid);
    // With -h a link itself changes owner; without it, the file it points to, perhaps outside the
    // copy, would.
    const CommandResult given = runAsRoot({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("-h"), owner, copy});
    if (given.status != 0)
        return Failure(QStringLiteral("cannot give %1 to the account: ").arg(copy) + given.err);
    return copy;
}

// Blocks until the command ends or the limit is reached.
CommandResult TestAccount::run(const QStringList &command) const
{
    QProcess process;
    process.setWorkingDirectory(m_root.path());
    start(process, {}, command);
    return awaitCommand(process, kCommandLimitMs);
}

void TestAccount::start(QProcess &process, const QStringList &environment, const QStringList &command) const
{
    const QStringList line = commandLine(environment, command);
    process.setProgram(line.first());
    process.setArguments(line.mid(1));
    process.start();
}

// The result reads: setpriv, its options, env -i, HOME=… and the other basics, the caller's
// variables, then the command. Where a name occurs twice env keeps the later value, so a caller
// can override a basic one such as PATH.
QStringList TestAccount::commandLine(const QStringList &environment, const QStringList &command) const
{
    return commandLineKeepingEnvironment(QStringList {QStringLiteral("env"), QStringLiteral("-i")} + this->environment()
                                         + environment + command);
}

// --init-groups replaces root's supplementary groups with the account's own; otherwise the command
// would keep access through root's groups.
QStringList TestAccount::commandLineKeepingEnvironment(const QStringList &command) const
{
    return QStringList {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_uid),
                        QStringLiteral("--regid=%1").arg(m_gid), QStringLiteral("--init-groups")}
        + command;
}

// env looks the command up in the PATH set here, so a program given by bare name has to be in
// /usr/bin or /bin.
QStringList TestAccount::environment() const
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

// Goes through /proc, where the folders with numeric names are processes. One that ends between
// the listing and a read is simply left out.
std::vector<pid_t> TestAccount::processes() const
{
    std::vector<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        struct stat status {};
        if (!numeric || ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &status) != 0
            || status.st_uid != m_uid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The program's name stands in parentheses and may itself contain spaces or ")", so the
        // last ")" is the one to count from. In "812 (a) b) S 1" the state is the character two
        // places after it, S; a Z there marks a zombie.
        const qsizetype end = text.lastIndexOf(')');
        if (end >= 0 && text.mid(end + 2, 1) != "Z")
            pids.push_back(pid);
    }
    return pids;
}

// Gives one entry for each matching process that has the variable, so the same build can occur
// several times. A process that has ended meanwhile reads as empty and does not match. Arguments
// are separated by NULs in cmdline, so commandPart should lie within a single argument.
QStringList TestAccount::buildsOf(const QByteArray &commandPart) const
{
    const auto procFile = [](pid_t pid, const char *name) {
        QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QStringList builds;
    for (pid_t pid : processes()) {
        if (!procFile(pid, "cmdline").contains(commandPart))
            continue;
        for (const QByteArray &variable : procFile(pid, "environ").split('\0')) {
            if (variable.startsWith("ZORVA_MOBILE_BUNDLE_BUILD="))
                builds << QString::fromUtf8(variable.mid(variable.indexOf('=') + 1));
        }
    }
    return builds;
}

// The uid must be known by now, which is why prepare() calls this only after looking the account
// up.
void TestAccount::killProcesses() const
{
    for (pid_t pid : processes())
        ::kill(pid, SIGKILL);
}

QString builtBundle()
{
    const QString fromEnvironment = qEnvironmentVariable("ZORVA_BUNDLE_DIR");
    // A variable that is set but empty counts as not set.
    return fromEnvironment.isEmpty() ? QStringLiteral(ZORVA_BUNDLE_DIR_DEFAULT) : fromEnvironment;
}

// A failure is kept in m_installed instead of being thrown, and the paths stay empty, so a test
// has to look at installed() before using them.
InstalledBundle::InstalledBundle(const TestAccount &account, const QString &name) : m_account(account)
{
    const QString built = builtBundle();
    if (!QFileInfo::exists(built + QStringLiteral("/bin/zorva-connector"))) {
        m_installed = Failure(QStringLiteral("no built bundle in ") + built);
        return;
    }
    const Result<QString> copy = account.copyIn(built, name);
    if (!copy.has_value()) {
        m_installed = Failure(QStringLiteral("the bundle was not copied into the account: ") + copy.error());
        return;
    }
    m_path = copy.value();
    m_executable = m_path + QStringLiteral("/bin/zorva-connector");
}

// Nothing is copied and path() stays empty. The object is built directly in the caller's variable,
// which is what allows returning a type that cannot be copied.
InstalledBundle InstalledBundle::packaged(const TestAccount &account, const QString &executable)
{
    return InstalledBundle(account, {}, executable);
}

// Uninstalling comes before the kill, so the program can still remove its agent in the ordinary
// way; the kill then ends whatever is left, whether or not that worked. Without an installed
// bundle there is no program to run, so nothing is done. The copied files themselves go with the
// account's temporary folder.
InstalledBundle::~InstalledBundle()
{
    if (!m_installed.has_value())
        return;
    m_account.run({executable(), QStringLiteral("--uninstall")});
    m_account.killProcesses();
}
