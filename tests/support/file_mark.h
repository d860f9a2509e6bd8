/*
 * Takes snapshots of a file that can be compared with == to tell whether it changed in between.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <sys/stat.h>

// What shows that a file was left alone: its bytes, modification time and mode.
struct FileMark {
    QByteArray bytes;
    timespec modified {};
    mode_t mode = 0;
    bool operator==(const FileMark &other) const
    {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec && mode == other.mode;
    }
};

// Gives nullopt when the file cannot be opened or examined; two such results compare equal.
inline std::optional<FileMark> mark(const QString &path)
{
    QFile file(path);
    struct stat status {};
    if (!file.open(QIODevice::ReadOnly) || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // The mask drops the file type bits and keeps the permission bits.
    return FileMark {file.readAll(), status.st_mtim, status.st_mode & 07777};
}
