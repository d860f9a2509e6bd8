// A full repaint of the largest QR matrix on a high-density display.
#include "connector_qr_view.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void qrRepaint(benchmark::State &run)
{
    constexpr int kSide = 177;
    constexpr qreal kScale = 2;
    QByteArray modules;
    for (int index = 0; index < kSide * kSide; ++index)
        modules += (index * 7 + index / kSide) % 3 == 0 ? '1' : '0';

    ConnectorQRView view;
    view.resize(212, 212);
    view.setSize(kSide);
    view.setModules(modules);
    QImage image(qRound(212 * kScale), qRound(212 * kScale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);

    for (auto _ : run) {
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(qrRepaint)->Name("qrRepaint/177@2x")->Unit(benchmark::kMicrosecond);
