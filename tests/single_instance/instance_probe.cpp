#include "single_instance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

// Usage: single_instance_probe SOCKET. Prints "handed over" and ends when a
// running probe took the hand-over; otherwise prints "listening" and then
// "activated [TOKEN] [STARTUP-ID]" for each later launch, until it is killed or
// quits.
//
// The line "quit GAP" on standard input quits as the windowed program does:
// the probe prints "quitting", answers no one and handles no event for GAP
// milliseconds, gives the socket up, prints "gave up", and ends three seconds
// later, as a window whose service job is still running.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]), LaunchActivation::fromEnvironment());
    if (instance.handedOver()) {
        std::puts("handed over");
        return 0;
    }
    std::puts("listening");
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::activationRequested, [](const LaunchActivation &launch) {
        std::printf("activated [%s] [%s]\n", launch.token.constData(), launch.startupId.constData());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        unsigned long gap = 0;
        if (got <= 0 || std::sscanf(line, "quit %lu", &gap) != 1)
            return;
        input.setEnabled(false);
        std::puts("quitting");
        std::fflush(stdout);
        instance.stopAnswering();
        QThread::msleep(gap);
        instance.giveUp();
        std::puts("gave up");
        std::fflush(stdout);
        QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    });
    return app.exec();
}
