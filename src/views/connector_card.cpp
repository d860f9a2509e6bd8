#include "connector_card.h"

#include "connector_color.h"

#include <QPainter>
#include <QPainterPath>

ConnectorCard::ConnectorCard(QWidget *parent) : ConnectorCanvas(parent) {}

void ConnectorCard::paintEvent(QPaintEvent *)
{
    // Half a unit in, so the one-unit stroke lies on whole pixels at scale 1.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, connectorColor(ConnectorColor::controlBackgroundColor, palette()));
    painter.strokePath(shape, QPen(connectorColor(ConnectorColor::separatorColor, palette()), 1));
}
