#pragma once

#include <QProxyStyle>

// The desktop style, with a push button's bezel drawn inset in its frame as
// on the platform the layout was drawn for: buttons placed frame to frame
// keep a gap between their bezels. Frames, and so the clickable areas, stay
// as placed.
class ConnectorButtonStyle : public QProxyStyle {
    Q_OBJECT

public:
    // How far the bezel keeps from each edge of the frame.
    static constexpr QMargins kBezelInset{6, 4, 6, 4};

    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};
