#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What a command the test ran ended with.
struct CommandResult {
    int status = -1;  // -1: did not finish within the limit, or crashed
    QString out;
    QString err;
};

// Waits for a started process to end, up to limitMs, and collects what it
// wrote; one still running then is killed.
CommandResult awaitCommand(QProcess &process, int limitMs);

// Runs a command as the test itself (root), bounded at 60 seconds; its
// standard output is thrown away.
CommandResult runAsRoot(const QStringList &command);
