#include "owner_only_file.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

Result<void> writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    // Beside the target, so that the rename below stays on one file system.
    // QTemporaryFile creates it owner-only, whatever the old file's mode.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return Failure(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return Failure(file.errorString());
    if (::fsync(file.handle()) != 0)
        return Failure(systemError());
    // rename() replaces the name itself in one step: a symbolic link placed
    // there is replaced too, and whatever it pointed to stays as it was.
    // (QSaveFile would write through the link into its target.)
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return Failure(systemError());
    file.setAutoRemove(false);
    return {};
}
