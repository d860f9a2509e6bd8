#pragma once

#include "launch_activation.h"

class QWidget;

// Under X11, brings window to the front for a later launch with a startup id,
// as the launcher asked: stamped with the time of the user's action that
// started the launch, so that the window manager's focus-stealing prevention
// sees the user's request rather than an old event of this program's, and
// with the startup notification's "remove" message, which ends the
// launcher's busy cursor. False when this is no X11 session or the launch has
// no startup id: the caller activates the window as usual then.
bool activateForX11Launch(QWidget *window, const LaunchActivation &launch);
