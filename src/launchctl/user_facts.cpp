/*
 * Gathers the real user's identity from the password database and a few environment variables,
 * then derives from it the small environment a job starts with. Fields that cannot be learned stay
 * empty, and baseEnvironment leaves those out instead of setting empty variables.
 */
#include "user_facts.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

QString environmentPath(const char *name)
{
    return QFile::decodeName(qgetenv(name));
}

} // namespace

UserFacts currentUserFacts()
{
    UserFacts facts;
    facts.uid = ::getuid();

    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no fixed limit to give.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    // A missing entry also returns 0, with found left null. The strings point into buffer, so they
    // are decoded into facts while it lives.
    if (::getpwuid_r(facts.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        facts.userName = QFile::decodeName(found->pw_name);
        facts.accountHome = QFile::decodeName(found->pw_dir);
    }

    const QString home = environmentPath("HOME");
    // With HOME set to "work", which is relative, the password entry's home is taken.
    facts.home = QDir::isAbsolutePath(home) ? home : facts.accountHome;
    facts.lang = qEnvironmentVariable("LANG");
    facts.runtimeDirectory = environmentPath("XDG_RUNTIME_DIR");
    facts.configHome = environmentPath("XDG_CONFIG_HOME");
    return facts;
}

QMap<QString, QString> baseEnvironment(const UserFacts &facts)
{
    QMap<QString, QString> environment;
    if (!facts.home.isEmpty())
        environment.insert(QStringLiteral("HOME"), facts.home);
    if (!facts.userName.isEmpty()) {
        environment.insert(QStringLiteral("USER"), facts.userName);
        environment.insert(QStringLiteral("LOGNAME"), facts.userName);
    }
    if (!facts.lang.isEmpty())
        environment.insert(QStringLiteral("LANG"), facts.lang);
    return environment;
}
