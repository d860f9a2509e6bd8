#include "window_platform.h"

#include <QList>

SessionFacts SessionFacts::fromEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("XDG_CURRENT_DESKTOP"), qgetenv("DISPLAY")};
}

QByteArray windowPlatform(const SessionFacts &session)
{
    const bool gnome = session.currentDesktop.split(':').contains("GNOME");
    if (session.requestedPlatform.isEmpty() && session.sessionType == "wayland" && gnome && !session.xDisplay.isEmpty())
        return QByteArrayLiteral("xcb;wayland");
    return {};
}
