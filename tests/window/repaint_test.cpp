#include "window_fixture.h"

#include "connector_card.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMap>
#include <QTest>

#include <cmath>

namespace {

// Counts the paint events each watched widget really receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QList<QWidget *> &watched)
    {
        for (QWidget *widget : watched)
            widget->installEventFilter(this);
    }
    QMap<QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

void settle()
{
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
}

// A poll that brings the same document again must leave the screen alone,
// whatever the state it shows, and rewrite no control: a rewritten field
// would lose its cursor and tell a screen reader its whole text again.
TEST_F(WindowTest, AnUnchangedDocumentChangesNothing)
{
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    Document online;
    online.withCode(25, nowMs + 90'000);
    online.projects = "3";
    online.notice = "手机已就绪";
    online.updateVersion = "2.5.0";
    online.updateURL = "https://example.com/zorva";
    Document idle;
    idle.status = "idle";
    idle.relayProvider = "thirdparty";
    for (const Document &document : {idle, online}) {
        SCOPED_TRACE(document.status);
        render(document);
        views().deviceName->setCursorPosition(1);
        settle();
        PaintCounter counter(window()->findChildren<QWidget *>());
        render(document);
        settle();
        EXPECT_TRUE(counter.paints.isEmpty()) << counter.paints.size() << " widgets repainted";
        EXPECT_EQ(views().deviceName->cursorPosition(), 1);
    }
}

// A new second repaints the countdown line once, and nothing else but what
// lies behind it.
TEST_F(WindowTest, OnlyTheCountdownRepaintsEachSecond)
{
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    Document document;
    document.withCode(25, nowMs + 90'000);
    render(document);
    settle();
    const QList<QWidget *> widgets = window()->findChildren<QWidget *>();
    PaintCounter counter(widgets);

    nowMs += 1'000;
    controller->updateExpiry();
    settle();
    EXPECT_EQ(views().pairDetail->fullText(), QStringLiteral("配对码 428913  ·  剩余 1:29"));
    EXPECT_EQ(counter.paints.value(views().pairDetail), 1);
    for (QWidget *widget : widgets) {
        if (widget != views().pairDetail && !widget->isAncestorOf(views().pairDetail)) {
            EXPECT_EQ(counter.paints.value(widget), 0) << widget->metaObject()->className();
        }
    }
}

TEST_F(WindowTest, QrViewRepaintsOnlyForANewMatrix)
{
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    PaintCounter counter({views().qr});

    Document document;
    document.withCode(21, nowMs + 60'000, 1);
    render(document);
    settle();
    ASSERT_GT(counter.paints.value(views().qr), 0);
    EXPECT_EQ(views().qr->modules(), QByteArray::fromStdString(document.qrModules));

    const int afterFirst = counter.paints.value(views().qr);
    nowMs += 1'000;
    render(document);
    settle();
    EXPECT_EQ(counter.paints.value(views().qr), afterFirst);
    EXPECT_EQ(views().pairDetail->fullText(), QStringLiteral("配对码 428913  ·  剩余 0:59"));

    document.withCode(21, nowMs + 60'000, 2);
    render(document);
    settle();
    EXPECT_GT(counter.paints.value(views().qr), afterFirst);
    EXPECT_EQ(views().qr->modules(), QByteArray::fromStdString(document.qrModules));
}

// The card paints a patch that lies clear of its outline as a plain fill:
// whatever the patch and the scale, its pixels are those of a whole repaint.
TEST_F(WindowTest, CardPatchesMatchAWholeRepaint)
{
    auto *card = window()->findChild<ConnectorCard *>();
    ASSERT_NE(card, nullptr);
    const QRect inside(100, 200, 80, 19);
    const QRect nearCorner(0, 0, 40, 20);
    const QRect alongEdge(0, 150, 30, 19);
    const QRect touchingPlainPart(2, 16, 60, 19);
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        QImage whole(card->size() * scale, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(scale);
        whole.fill(Qt::transparent);
        card->render(&whole, QPoint(), QRegion(), QWidget::RenderFlags());
        for (const QRect &patch : {inside, nearCorner, alongEdge, touchingPlainPart}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " patch " << patch.x() << "," << patch.y());
            QImage part = whole;
            part.fill(Qt::transparent);
            card->render(&part, patch.topLeft(), QRegion(patch), QWidget::RenderFlags());
            // The device pixels wholly inside the patch.
            const int left = int(std::ceil(patch.left() * scale));
            const int top = int(std::ceil(patch.top() * scale));
            const int right = int(std::floor((patch.left() + patch.width()) * scale));
            const int bottom = int(std::floor((patch.top() + patch.height()) * scale));
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << "at " << x << "," << y;
        }
    }
}

} // namespace
