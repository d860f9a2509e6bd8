#pragma once

#include <QRect>

// Frames inside the window's content, which sits below the menu bar, for the
// tests that click the real window on a display.
inline const QRect kConnectButton(324 + 14, 92 + 222, 276, 32);
inline const QRect kNameField(324 + 18, 92 + 66, 268, 27);
inline const QRect kProviderBox(324 + 15, 92 + 124, 274, 28);
inline const QRect kQrView(24 + 37, 92 + 97, 212, 212);
