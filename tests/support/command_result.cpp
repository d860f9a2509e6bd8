/*
 * Runs commands to their end within a time limit; the status stays -1 unless the process exited
 * normally in time.
 */
#include "command_result.h"

CommandResult awaitCommand(QProcess &process, int limitMs)
{
    CommandResult result;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        // Reaps the killed process; its output is not read, so out and err stay empty.
        process.waitForFinished(5000);
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CommandResult runAsRoot(const QStringList &command)
{
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    return awaitCommand(process, 60000);
}
