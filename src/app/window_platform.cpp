/*
 * Chooses a Qt platform from the session's environment and splices it into the program's
 * arguments, both of which must happen before the application object is constructed.
 */
#include "window_platform.h"

#include <QList>

SessionFacts SessionFacts::fromEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("XDG_CURRENT_DESKTOP"), qgetenv("DISPLAY")};
}

QByteArray windowPlatform(const SessionFacts &session)
{
    // Whole entries are compared: "ubuntu:GNOME" matches, "GNOME-Classic" alone does not.
    const bool gnome = session.currentDesktop.split(':').contains("GNOME");
    if (session.requestedPlatform.isEmpty() && session.sessionType == "wayland" && gnome && !session.xDisplay.isEmpty())
        return QByteArrayLiteral("xcb;wayland");
    return {};
}

std::vector<char *> argumentsWithPlatform(int argc, char *argv[], QByteArray &platform)
{
    // Static, because the returned pointers outlive this call.
    static char option[] = "-platform";
    std::vector<char *> arguments(argv, argv + argc);
    if (!platform.isEmpty())
        arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), {option, platform.data()});
    // size() counts this null too, so the argument count is one less.
    arguments.push_back(nullptr);
    return arguments;
}
