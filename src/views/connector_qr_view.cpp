#include "connector_qr_view.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Four light modules of quiet zone on each side of the matrix.
constexpr int kQuietModules = 8;
constexpr QRgb kDark = 0xff000000;
constexpr QRgb kLight = 0xffffffff;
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

    // One pixel per module, drawn scaled by the whole number e without
    // smoothing: each module becomes an e × e block of device pixels, and
    // the raster engine fills the lot in one pass instead of one rectangle
    // per dark module. A matrix shorter than side × side leaves its missing
    // modules light.
    QImage matrix(side, side, QImage::Format_RGB32);
    matrix.fill(kLight);
    const qsizetype available = m_modules.size();
    const char *bytes = m_modules.constData();
    for (int row = 0; row < side && qsizetype(row) * side < available; ++row) {
        const char *rowBytes = bytes + qsizetype(row) * side;
        const int columns = int(std::min<qsizetype>(side, available - qsizetype(row) * side));
        auto *pixels = reinterpret_cast<QRgb *>(matrix.scanLine(row));
        for (int column = 0; column < columns; ++column)
            pixels[column] = rowBytes[column] == '1' ? kDark : kLight;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(x0, y0, side * e, side * e), matrix);
}
