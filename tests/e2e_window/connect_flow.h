#pragma once

#include "test_account.h"
#include "window_frames.h"

#include <QImage>
#include <QPoint>
#include <QString>

class XDisplay;

// The share of nearly black pixels in area.
double darkShare(const QImage &screen, const QRect &area);

// Types name into the computer-name field and clicks 开始连接 until the
// user's connector logs the start request: until the window has shown a
// document the field and the button are disabled, so both are tried again
// until they land. content is the window content's top-left on the screen.
bool connectAs(const XDisplay &display, QPoint content, const TestAccount &user, const QString &name);
