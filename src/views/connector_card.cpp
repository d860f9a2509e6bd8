#include "connector_card.h"

#include "connector_color.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kCornerRadius = 14;
// How far from the edge the outline and the rounded corners can reach, with a
// unit to spare for the partly covered pixels of fractional scales.
constexpr int kOutlineReach = 2;
constexpr int kCornerReach = int(kCornerRadius) + kOutlineReach;

// The part of the card that is nothing but its fill colour: everything but a
// band along the outline and the four corners.
QRegion plainInside(const QRect &bounds)
{
    return QRegion(bounds.adjusted(kOutlineReach, kCornerReach, -kOutlineReach, -kCornerReach))
        .united(bounds.adjusted(kCornerReach, kOutlineReach, -kCornerReach, -kOutlineReach));
}

} // namespace

ConnectorCard::ConnectorCard(QWidget *parent) : ConnectorCanvas(parent) {}

void ConnectorCard::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QColor fill = connectorColor(ConnectorColor::controlBackgroundColor, palette());
    // A label that changes inside the card repaints only its own patch: that
    // patch is a plain fill, with no need to trace the whole rounded outline.
    if (event->region().subtracted(plainInside(rect())).isEmpty()) {
        for (const QRect &patch : event->region())
            painter.fillRect(patch, fill);
        return;
    }

    // Half a unit in, so the one-unit stroke lies on whole pixels at scale 1.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(connectorColor(ConnectorColor::separatorColor, palette()), 1));
}
