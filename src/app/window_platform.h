#pragma once

#include <QByteArray>

#include <vector>

// What the session says about where a window can go, read from the
// environment before the application object exists.
struct SessionFacts {
    QByteArray requestedPlatform;  // QT_QPA_PLATFORM: the user's own choice
    QByteArray sessionType;        // XDG_SESSION_TYPE
    QByteArray currentDesktop;     // XDG_CURRENT_DESKTOP, a colon-separated list
    QByteArray xDisplay;           // DISPLAY: Xwayland's, in a Wayland session

    static SessionFacts fromEnvironment();
};

// The Qt platform (as for -platform) the window asks for; empty leaves the
// choice to Qt.
//
// GNOME's compositor draws no frames for Wayland clients, so there Qt 6.4
// draws its own fallback title bar: grey whatever the desktop's theme, with a
// maximise button for a window of one size. Under Xwayland GNOME frames the
// window itself, with its theme and only the buttons a window of one size
// needs, and the first click into an inactive window goes through as under
// X11. So in GNOME's Wayland session, with an X display at hand, the window
// goes to Xwayland, with Wayland as the fall-back should X fail. Where the
// compositor draws the frame (KDE Plasma, sway and other wlroots desktops)
// Qt's own choice stands, and a platform the user asked for always does.
QByteArray windowPlatform(const SessionFacts &session);

// The application object's arguments: the program's own, with "-platform
// platform" right after the program's name when platform is not empty. Qt
// takes the last -platform it is given, so one the user gave still wins.
// Points into argv and platform, and ends with a null pointer.
std::vector<char *> argumentsWithPlatform(int argc, char *argv[], QByteArray &platform);
