// The desktop portal's appearance setting as a desktop offers it, on the
// session bus of its environment, for a test's program that is not the test:
// the scripted portal, starting at color-scheme 0. Each line on standard
// input is a new value (1 dark, 2 light, 0 none), announced with
// SettingChanged. Prints "ready" once it owns the portal's name; ends at the
// end of its input.
#include "scripted_portal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ScriptedPortal portal(QDBusConnection::sessionBus(), QVariant(0u));
    if (!portal.serves()) {
        std::fprintf(stderr, "cannot own the portal on the session bus\n");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            portal.setColorScheme(pending.left(end).trimmed().toUInt());
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
