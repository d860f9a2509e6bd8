#include "single_instance.h"

#include <QCoreApplication>

#include <cstdio>

// Usage: single_instance_probe SOCKET. Prints "handed over" and ends when a
// running probe took the hand-over; otherwise prints "listening" and then
// "activated TOKEN STARTUP-ID" for each later launch, until it is killed.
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
        std::printf("activated %s %s\n", launch.token.constData(), launch.startupId.constData());
        std::fflush(stdout);
    });
    return app.exec();
}
