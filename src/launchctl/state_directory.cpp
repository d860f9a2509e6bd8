/*
 * Creates the state folder if it is missing, then judges what is at that path, whoever made it. A
 * folder with the wrong owner or mode is refused, not repaired.
 */
#include "state_directory.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

Result<QString> openStateDirectory(const UserFacts &facts)
{
    if (!QDir::isAbsolutePath(facts.accountHome))
        return Failure(QStringLiteral("this user has no home folder in the password database"));
    const QString parent = facts.accountHome + QStringLiteral("/.local/state");
    const QString path = parent + QStringLiteral("/zorva-launchctl");
    const QByteArray native = QFile::encodeName(path);
    // mkpath makes only the parents; the last folder comes from mkdir so that it has its narrow
    // mode from the start.
    if (!QDir().mkpath(parent) || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST))
        return Failure(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status {};
    // lstat does not follow a link, so a link fails the directory test. The mask includes the
    // setuid, setgid and sticky bits: mode 02700 is refused too.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != facts.uid
        || (status.st_mode & 07777) != 0700)
        return Failure(QStringLiteral("%1 is not a private directory of this user").arg(path));
    return path;
}
