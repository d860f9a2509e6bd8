#include "state_directory.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

bool ownDirectory(const QString &path, uid_t uid, struct stat *status)
{
    return ::lstat(QFile::encodeName(path).constData(), status) == 0 && S_ISDIR(status->st_mode)
        && status->st_uid == uid;
}

StateDirectory privateDirectory(const QString &path, uid_t uid)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return {{}, QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    struct stat status {};
    if (!ownDirectory(path, uid, &status) || (status.st_mode & 07777) != 0700)
        return {{}, QStringLiteral("%1 is not a private directory of this user").arg(path)};
    return {path, {}};
}

} // namespace

StateDirectory openStateDirectory(const UserFacts &facts)
{
    struct stat status {};
    if (QDir::isAbsolutePath(facts.runtimeDirectory) && ownDirectory(facts.runtimeDirectory, facts.uid, &status))
        return privateDirectory(facts.runtimeDirectory + QStringLiteral("/zorva-launchctl"), facts.uid);
    return privateDirectory(QStringLiteral("%1/zorva-launchctl-%2").arg(facts.sharedTemporary).arg(facts.uid), facts.uid);
}
