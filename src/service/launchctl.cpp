#include "launchctl.h"

#include <QProcess>

int launchctl(const InstallFacts &facts, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(facts.serviceControl);
    process.setArguments(arguments);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    // After a crash QProcess reports the signal number, never 0, so a killed
    // service manager reads as a failure like any other non-zero status.
    return process.exitCode();
}

int launchctl(const QStringList &arguments)
{
    return launchctl(systemInstallFacts(), arguments);
}
