#include "single_instance.h"

#include <QCoreApplication>

#include <cstdio>

// Usage: single_instance_probe SOCKET. Prints "handed over" and ends when a
// running probe took the hand-over; otherwise prints "listening" and then
// "activated TOKEN" for each later launch, until it is killed.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.handedOver()) {
        std::puts("handed over");
        return 0;
    }
    std::puts("listening");
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::activationRequested, [](const QString &token) {
        std::printf("activated %s\n", token.toUtf8().constData());
        std::fflush(stdout);
    });
    return app.exec();
}
