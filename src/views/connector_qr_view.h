#pragma once

#include <QByteArray>
#include <QWidget>

// Paints the pairing QR code from the module matrix the connector service
// sends: black modules on white, each module whole device pixels.
class ConnectorQRView : public QWidget {
    Q_OBJECT

public:
    explicit ConnectorQRView(QWidget *parent = nullptr);

    // Modules per side; 0 means there is no code. Hides QWidget::size(),
    // whose place the view's geometry takes through width() and height().
    int size() const;
    void setSize(int size);

    // Row-major matrix, one byte per module; "1" is dark, any other byte light.
    QByteArray modules() const;
    void setModules(const QByteArray &modules);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size = 0;
    QByteArray m_modules;
};
