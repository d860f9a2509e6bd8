#include "launchctl.h"

#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

int launchctl(const InstallFacts &facts, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(facts.serviceControl);
    process.setArguments(arguments);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
    // A window that quits abandons a running service job; its call ends with
    // it, so no leftover call runs beside the next launch's installer.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
#endif
    process.start();
    if (!process.waitForStarted(-1))
        return -1;
    if (!process.waitForFinished(int(facts.serviceControlLimit.count()))) {
        process.kill();
        process.waitForFinished(-1);
        return -1;
    }
    // After a crash QProcess reports the signal number, never 0, so a killed
    // service manager reads as a failure like any other non-zero status.
    return process.exitCode();
}

int launchctl(const QStringList &arguments)
{
    return launchctl(systemInstallFacts(), arguments);
}
