#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where a window's frame goes so that its title bar and controls can be
// reached: left where it lies in the available area; on an axis where it
// does not, centred if it fits, else at the area's top or left edge.
QPoint reachableFrameTopLeft(const QRect &frame, const QRect &available);

// Once the window manager has framed window (its frame is known only then),
// moves the frame where reachableFrameTopLeft() says: the window keeps its
// one size, and on a screen smaller than it the title bar stays on screen.
// Wayland compositors place windows themselves.
void keepFrameReachable(QWidget *window);
