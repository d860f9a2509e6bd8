#include "connector_qr_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Four light modules of quiet zone on each side of the matrix.
constexpr int kQuietModules = 8;
}

ConnectorQRView::ConnectorQRView(QWidget *parent) : QWidget(parent) {}

int ConnectorQRView::size() const
{
    return m_size;
}

void ConnectorQRView::setSize(int size)
{
    m_size = size;
}

QByteArray ConnectorQRView::modules() const
{
    return m_modules;
}

void ConnectorQRView::setModules(const QByteArray &modules)
{
    // A deep copy: the caller may hand over raw data that views a reply
    // buffer which is gone by the next repaint.
    m_modules = QByteArray(modules.constData(), modules.size());
}

void ConnectorQRView::paintEvent(QPaintEvent *)
{
    const int side = m_size;
    if (side == 0)
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), Qt::white);
    if (side < 0)
        return;

    // From here on the painter works in device pixels, so module edges and
    // the matrix origin are whole pixels on any display scale.
    const QTransform toDevice = painter.deviceTransform();
    const QRectF bounds = toDevice.mapRect(QRectF(rect()));
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());

    const double shorter = std::min(bounds.width(), bounds.height());
    const double edge = std::floor(shorter / (static_cast<double>(side) + kQuietModules));
    if (edge < 1)
        return;
    const double matrixHalf = side * edge * 0.5;
    const int x0 = static_cast<int>(std::floor(bounds.center().x() - matrixHalf));
    const int y0 = static_cast<int>(std::floor(bounds.center().y() - matrixHalf));
    const int e = static_cast<int>(edge);

    // A matrix shorter than side × side leaves its missing modules light.
    const qsizetype available = m_modules.size();
    const char *bytes = m_modules.constData();
    for (qsizetype row = 0; row < side; ++row) {
        const qsizetype rowStart = row * side;
        if (rowStart >= available)
            break;
        const qsizetype columns = std::min<qsizetype>(side, available - rowStart);
        for (qsizetype column = 0; column < columns; ++column) {
            if (bytes[rowStart + column] == '1')
                painter.fillRect(x0 + int(column) * e, y0 + int(row) * e, e, e, Qt::black);
        }
    }
}
