/*
 * Fills the exposed rectangle with the palette's window colour, looked up at each paint so that
 * appearance changes are followed.
 */
#include "connector_canvas.h"

#include "connector_color.h"

#include <QPaintEvent>
#include <QPainter>

ConnectorCanvas::ConnectorCanvas(QWidget *parent) : QWidget(parent) {}

void ConnectorCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), connectorColor(ConnectorColor::windowBackgroundColor, palette()));
}
