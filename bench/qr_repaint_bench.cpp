// A full repaint of the largest QR matrix on a high-density display.
#include "connector_qr_view.h"
#include "document_builder.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void qrRepaint(benchmark::State &run)
{
    constexpr int kSide = 177;
    constexpr qreal kScale = 2;
    // Built outside the loop, so only the rendering is timed.
    const QByteArray modules = QByteArray::fromStdString(moduleMatrix(kSide));

    ConnectorQRView view;
    view.resize(212, 212);
    view.setSize(kSide);
    view.setModules(modules);
    // 212 logical pixels at scale 2 make an image of 424 by 424; the device pixel ratio then lets
    // the view paint in logical units.
    QImage image(qRound(212 * kScale), qRound(212 * kScale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);

    for (auto _ : run) {
        // Empty flags leave out the window background and child widgets that render() draws by
        // default.
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(qrRepaint)->Name("qrRepaint/177@2x")->Unit(benchmark::kMicrosecond);
