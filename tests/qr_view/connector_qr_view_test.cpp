/*
 * Paints ConnectorQRView into images and compares the pixels with a small model of the right
 * picture. Layout rows carry the expected module edge and origin, expectedPixel turns them into a
 * colour, and firstMismatch scans the image. Images start filled with a sentinel colour, so a
 * pixel the view never painted cannot pass for white. Separate tests cover a child at a fractional
 * offset, hand-picked pixels, size zero and the lifetime of the matrix bytes.
 */
#include "connector_qr_view.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Neither black nor white. All three colours have alpha 0xff, because that is what pixel() returns
// for an RGB32 image.
constexpr QRgb kSentinel = 0xffff00ff;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;

// An irregular matrix whose first and last modules are dark, so both ends of
// the matrix show in the pixels.
QByteArray patternMatrix(int side)
{
    // Modules are stored row by row. In row 0, column 1 gives 3 % 5 = 3 and is light, while column
    // 5 gives 15 % 5 = 0 and is dark.
    QByteArray modules;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column)
            modules += row == column || (row * 7 + column * 3) % 5 == 0 ? '1' : '0';
    }
    return modules;
}

QImage renderView(int width, int height, qreal scale, int size, const QByteArray &modules)
{
    ConnectorQRView view;
    view.resize(width, height);
    view.setSize(size);
    view.setModules(modules);
    // The image is sized in device pixels and the view in points: 212 points at scale 1.5 need 318
    // pixels.
    QImage image(qRound(width * scale), qRound(height * scale), QImage::Format_RGB32);
    image.fill(kSentinel);
    image.setDevicePixelRatio(scale);
    // Empty flags leave out the window background that render draws by default. With it the
    // sentinel would be overwritten, and unpainted pixels would go unnoticed.
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// One view and the picture it must give; width and height are in points.
struct Layout {
    const char *name;
    int width;
    int height;
    qreal scale;
    int size;
    QByteArray modules;
    // Expected module edge and matrix origin in device pixels; an edge of 0
    // expects the white square alone.
    int edge;
    int x0;
    int y0;
};

// The colour a pixel must have: white outside the matrix and for light
// modules, black for a "1" module that the matrix holds.
QRgb expectedPixel(const Layout &layout, int x, int y)
{
    // Must come before the divisions: an edge of 0 would divide by zero, and truncation toward
    // zero would place the pixel just left of x0 in column 0.
    if (layout.edge == 0 || x < layout.x0 || y < layout.y0)
        return kWhite;
    const int column = (x - layout.x0) / layout.edge;
    const int row = (y - layout.y0) / layout.edge;
    if (column >= layout.size || row >= layout.size)
        return kWhite;
    // A short matrix leaves its missing modules light: 100 bytes at side 21 cover rows 0 to 3 and
    // the first 16 modules of row 4.
    const qsizetype index = qsizetype(row) * layout.size + column;
    return index < layout.modules.size() && layout.modules[index] == '1' ? kBlack : kWhite;
}

// Stops at the first wrong pixel, so a shifted matrix gives one message rather than thousands.
std::optional<QPoint> firstMismatch(const Layout &layout, const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != expectedPixel(layout, x, y))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

TEST(ConnectorQRView, PaintsModulesOnWholeDevicePixels)
{
    QByteArray otherBytes = patternMatrix(21);
    // Every third byte becomes '2', a space, 0xb1 or 'x' in turn, all of which must paint light.
    // 0xb1 is '1' with the high bit set, so a comparison of the low seven bits would be caught.
    for (qsizetype index = 0; index < otherBytes.size(); index += 3)
        otherBytes[index] = "2x\xb1 "[index % 4];

    // The figures fit edge = shorter side / (size + 8) and origin = (side - size * edge) / 2, both
    // rounded down. For 21 modules on 212 pixels, 212 / 29 gives 7 and (212 - 147) / 2 gives 32.
    // With 205 modules, 212 / 213 gives 0.
    const Layout layouts[] = {
        {"21 modules at scale 1", 212, 212, 1, 21, patternMatrix(21), 7, 32, 32},
        {"177 modules at scale 1", 212, 212, 1, 177, patternMatrix(177), 1, 17, 17},
        {"21 modules at scale 2", 212, 212, 2, 21, patternMatrix(21), 14, 65, 65},
        {"177 modules at scale 2", 212, 212, 2, 177, patternMatrix(177), 2, 35, 35},
        {"21 modules at scale 1.5", 212, 212, 1.5, 21, patternMatrix(21), 10, 54, 54},
        {"177 modules at scale 1.5", 212, 212, 1.5, 177, patternMatrix(177), 1, 70, 70},
        {"wide view at scale 1", 300, 212, 1, 21, patternMatrix(21), 7, 76, 32},
        {"wide view at scale 2", 300, 212, 2, 21, patternMatrix(21), 14, 153, 65},
        {"tall view at scale 2", 212, 300, 2, 177, patternMatrix(177), 2, 35, 123},
        {"edge below one pixel", 212, 212, 1, 205, QByteArray(205 * 205, '1'), 0, 0, 0},
        {"all light modules", 212, 212, 2, 21, QByteArray(21 * 21, '0'), 14, 65, 65},
        {"bytes other than 0 and 1", 212, 212, 2, 21, otherBytes, 14, 65, 65},
        {"matrix shorter than its side", 212, 212, 1, 21, QByteArray(100, '1'), 7, 32, 32},
        {"no matrix at all", 212, 212, 2, 177, QByteArray(), 2, 35, 35},
        {"negative size", 212, 212, 1, -3, patternMatrix(21), 0, 0, 0},
        {"size that empties the quiet-zone divisor", 212, 212, 1, -8, patternMatrix(21), 0, 0, 0},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QImage image = renderView(layout.width, layout.height, layout.scale, layout.size, layout.modules);
        // firstMismatch takes its bounds from the image, so an empty image would match anything
        // without this check.
        ASSERT_EQ(image.width(), qRound(layout.width * layout.scale));
        const std::optional<QPoint> mismatch = firstMismatch(layout, image);
        // The streamed text is evaluated only on failure, when mismatch holds a point.
        EXPECT_FALSE(mismatch.has_value())
            << "pixel (" << mismatch->x() << ", " << mismatch->y() << ") is " << std::hex
            << image.pixel(*mismatch) << ", expected " << expectedPixel(layout, mismatch->x(), mismatch->y());
    }
}

TEST(ConnectorQRView, ChildAtAFractionalScale)
{
    // At scale 1.5 the child's bounds start at (49.5, 25.5) device pixels and
    // span 318; the origin and edge still come out as whole pixels.
    const Layout layout{"child at (33, 17)", 212, 212, 1.5, 21, patternMatrix(21), 10, 103, 79};
    // The expected origin is 49.5 + (318 - 210) / 2 = 103.5 across and 25.5 + 54 = 79.5 down, cut
    // to 103 and 79.
    QWidget parent;
    parent.resize(400, 400);
    auto *view = new ConnectorQRView(&parent);
    view->setGeometry(33, 17, layout.width, layout.height);
    view->setSize(layout.size);
    view->setModules(layout.modules);
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(kSentinel);
    image.setDevicePixelRatio(layout.scale);
    parent.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // The matrix and two modules of its quiet zone on every side.
    const int margin = 2 * layout.edge;
    // Counted from the origin: 210 + 20 = 230, so x runs from 83 to 332, inside the child's
    // bounds.
    const int end = layout.size * layout.edge + margin;
    for (int y = layout.y0 - margin; y < layout.y0 + end; ++y) {
        for (int x = layout.x0 - margin; x < layout.x0 + end; ++x)
            ASSERT_EQ(image.pixel(x, y), expectedPixel(layout, x, y)) << x << ", " << y;
    }
}

TEST(ConnectorQRView, WorkedValuesAtScaleTwo)
{
    // 21 modules on 212 points at scale 2: 14-pixel modules from pixel 65,
    // which is 32.5 points, so the edge falls inside a point.
    const QImage image = renderView(212, 212, 2, 21, patternMatrix(21));
    EXPECT_EQ(image.pixel(64, 65), kWhite);
    EXPECT_EQ(image.pixel(65, 64), kWhite);
    EXPECT_EQ(image.pixel(65, 65), kBlack);
    EXPECT_EQ(image.pixel(78, 78), kBlack);
    EXPECT_EQ(image.pixel(79, 79), kBlack) << "module (1, 1) is dark on the diagonal";
    EXPECT_EQ(image.pixel(79, 65), kWhite) << "module (0, 1) is light";
    // The matrix spans 21 * 14 = 294 pixels, so its last dark pixel is 358 and the quiet zone
    // resumes at 359.
    EXPECT_EQ(image.pixel(65 + 294 - 1, 65 + 294 - 1), kBlack);
    EXPECT_EQ(image.pixel(65 + 294, 65 + 294), kWhite);
    EXPECT_EQ(image.pixel(0, 0), kWhite);
    EXPECT_EQ(image.pixel(423, 423), kWhite);
}

TEST(ConnectorQRView, SizeZeroPaintsNothing)
{
    for (qreal scale : {1.0, 2.0}) {
        // Unlike the negative sizes above, which still give a white square, zero must leave every
        // sentinel pixel in place.
        const QImage image = renderView(212, 212, scale, 0, patternMatrix(21));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), kSentinel) << x << ", " << y << " at scale " << scale;
        }
    }
}

TEST(ConnectorQRView, KeepsItsOwnCopyOfTheMatrix)
{
    QByteArray reply = patternMatrix(21);
    ConnectorQRView view;
    view.setSize(21);
    // fromRawData refers to reply's buffer without copying it, so the fill below changes the very
    // bytes the view was handed. A view that merely shared them would now return zeros.
    view.setModules(QByteArray::fromRawData(reply.constData(), reply.size()));
    reply.fill('0');
    EXPECT_EQ(view.size(), 21);
    EXPECT_EQ(view.modules(), patternMatrix(21));
}

} // namespace
