#pragma once

#include "connector_canvas.h"

// A rounded panel on the canvas. It paints only inside its rounded shape, so
// the canvas shows through the corners.
class ConnectorCard : public ConnectorCanvas {
    Q_OBJECT

public:
    explicit ConnectorCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
