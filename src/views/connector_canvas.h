#pragma once

#include <QWidget>

// The window's flat background: its children sit at absolute frames measured
// from its top-left corner.
class ConnectorCanvas : public QWidget {
    Q_OBJECT

public:
    explicit ConnectorCanvas(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
