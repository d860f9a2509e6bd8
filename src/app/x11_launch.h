#pragma once

#include "launch_activation.h"

class QWidget;

// Under X11 this program ends its launches itself: Qt's own "remove" message
// gives the startup id unquoted, so a launcher never matches an id with a
// space (as GNOME's all are) and shows its busy pointer until it gives up.
// The caller takes DESKTOP_STARTUP_ID out of the environment before the
// application object exists, so that Qt knows of no launch.

// Gives the first window that this program shows the launch's startup id
// before it maps, so the window manager finds the launch by it, and ends the
// launch once the window is shown. Nothing outside X11 or without a startup id.
void endX11LaunchWhenShown(const LaunchActivation &launch);

// Brings window to the front for a later launch with a startup id, as the
// launcher asked: stamped with the time of the user's action that started
// the launch, so that the window manager's focus-stealing prevention sees the
// user's request rather than an old event of this program's, and then ends
// the launch. False when this is no X11 session or the launch has no startup
// id: the caller activates the window as usual then.
bool activateForX11Launch(QWidget *window, const LaunchActivation &launch);
