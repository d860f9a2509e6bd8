#pragma once

#include "unprivileged_user.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class XDisplay;

// Frames inside the window's content, which sits below the menu bar.
inline const QRect kConnectButton(324 + 14, 92 + 222, 276, 32);
inline const QRect kNameField(324 + 18, 92 + 66, 268, 27);
inline const QRect kProviderBox(324 + 15, 92 + 124, 274, 28);
inline const QRect kQrView(24 + 37, 92 + 97, 212, 212);

// The share of nearly black pixels in area.
double darkShare(const QImage &screen, const QRect &area);

// Types name into the computer-name field and clicks 开始连接 until the
// user's connector logs the start request: until the window has shown a
// document the field and the button are disabled, so both are tried again
// until they land. content is the window content's top-left on the screen.
bool connectAs(const XDisplay &display, QPoint content, const UnprivilegedUser &user, const QString &name);
