/*
 * Checks the window's widget tree, its fonts and colours, and how it reacts to a palette change or
 * the Return key. Tables give each parent's children in creation order, and the tests reach
 * widgets by their index in that order, so adding or moving a child means updating both the tables
 * and the indices. Colour tests change the window's or the application's palette and read pixels
 * and label palettes back. Tests that change the application's palette restore it through a scope
 * guard, since it outlives the window.
 */
#include "window_fixture.h"

#include "connector_canvas.h"
#include "connector_card.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

struct ViewRow {
    // Compared with the exact class name, so a subclass in place of the named class fails.
    const char *kind;   // class name
    // Relative to the parent, not to the window.
    QRect frame;
    // Null skips the comparison, while "" demands an empty text.
    const char *text;   // label text, button title or nothing
};

// Each parent's children in the order they are made.
const std::vector<ViewRow> kCanvasRows{
    {"QLabel", {24, 24, 39, 39}, nullptr},
    {"ConnectorLabel", {74, 20, 370, 32}, "连接这台电脑"},
    {"ConnectorLabel", {75, 53, 366, 20}, "在手机上继续使用这台电脑的 Zorva"},
    {"ConnectorLabel", {500, 35, 128, 24}, "●  正在启动"},
    {"ConnectorCard", {24, 92, 286, 428}, nullptr},
    {"ConnectorCard", {324, 92, 304, 428}, nullptr},
    {"ConnectorLabel", {24, 530, 604, 19}, "使用手机时，请让电脑保持开机联网。"},
};
// The QR view and the hint below it overlap, from y 175 to 253; the view starts hidden and the
// hint shown.
const std::vector<ViewRow> kLeftCardRows{
    {"ConnectorLabel", {12, 13, 262, 23}, "手机扫码连接"},
    {"ConnectorQRView", {37, 97, 212, 212}, nullptr},
    {"ConnectorLabel", {14, 175, 258, 78}, "正在启动连接器…"},
    {"ConnectorLabel", {6, 310, 274, 19}, ""},
    {"QPushButton", {37, 333, 212, 28}, "生成新二维码"},
};
// The connect and stop buttons have the same frame at first. The stop button starts hidden and
// moves when the controls are shown for a status.
const std::vector<ViewRow> kRightCardRows{
    {"ConnectorLabel", {18, 15, 260, 22}, "本机连接"},
    {"ConnectorLabel", {18, 46, 268, 18}, "电脑名称"},
    {"ConnectorTextField", {18, 66, 268, 27}, ""},
    {"ConnectorLabel", {18, 104, 268, 18}, "连接服务"},
    {"QComboBox", {15, 124, 274, 28}, nullptr},
    {"ConnectorLabel", {18, 170, 268, 49}, "等待检测 Zorva 工作台…"},
    {"QPushButton", {14, 222, 276, 32}, "开始连接"},
    {"QPushButton", {14, 222, 276, 32}, "停止远程连接"},
    {"QPushButton", {14, 255, 276, 29}, "重新检测"},
    {"ConnectorLabel", {18, 289, 268, 53}, ""},
    {"ConnectorLabel", {18, 344, 268, 19}, ""},
    {"QPushButton", {14, 366, 276, 28}, "下载更新"},
    {"ConnectorLabel", {18, 400, 268, 19}, ""},
};

// children() also lists objects that are not widgets, so those are left out. Qt keeps the list in
// creation order unless a widget is raised or lowered.
std::vector<QWidget *> childWidgets(QWidget *parent)
{
    std::vector<QWidget *> widgets;
    for (QObject *child : parent->children())
        if (child->isWidgetType())
            widgets.push_back(static_cast<QWidget *>(child));
    return widgets;
}

QString textOf(QWidget *widget)
{
    // The full text and not text(), which may be cut to the label's width and so depends on the
    // font.
    if (auto *label = qobject_cast<ConnectorLabel *>(widget))
        return label->fullText();
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        return field->text();
    return QString();
}

void expectChildren(QWidget *parent, const std::vector<ViewRow> &rows)
{
    const std::vector<QWidget *> widgets = childWidgets(parent);
    // Stops before the rows are used as indices into a shorter list. It returns from this helper
    // alone; the calling test goes on.
    ASSERT_EQ(widgets.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << parent->metaObject()->className() << " child " << i);
        EXPECT_STREQ(widgets[i]->metaObject()->className(), rows[i].kind);
        EXPECT_EQ(widgets[i]->geometry(), rows[i].frame);
        if (rows[i].text) {
            EXPECT_EQ(textOf(widgets[i]), QString::fromUtf8(rows[i].text));
        }
    }
}

// The point is in the widget's own coordinates, as grab paints that widget and its children.
QColor pixel(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

} // namespace

TEST_F(WindowTest, WindowHoldsAllViewsInOrderAtTheirFrames)
{
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Zorva 随行连接器"));
    // Equal minimum and maximum sizes fix the window's size, which is also why it has no maximize
    // button.
    EXPECT_EQ(window()->minimumSize(), QSize(652, 558));
    EXPECT_EQ(window()->maximumSize(), QSize(652, 558));
    EXPECT_FALSE(window()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowCloseButtonHint);

    const std::vector<QWidget *> top = childWidgets(window());
    ASSERT_EQ(top.size(), 1u);
    auto *canvas = qobject_cast<ConnectorCanvas *>(top[0]);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->geometry(), QRect(0, 0, 652, 558));
    expectChildren(canvas, kCanvasRows);
    const std::vector<QWidget *> cards = childWidgets(canvas);
    // Children 4 and 5 of the canvas are the left and the right card; the other tests rely on
    // these indices too.
    expectChildren(cards[4], kLeftCardRows);
    expectChildren(cards[5], kRightCardRows);

    const std::vector<QWidget *> left = childWidgets(cards[4]);
    const std::vector<QWidget *> right = childWidgets(cards[5]);
    const ConnectorViews &v = views();
    // Compares pointers, not looks: connect and disconnect share class and frame, so a swap in
    // ConnectorViews would show only here.
    EXPECT_EQ(v.badge, childWidgets(canvas)[3]);
    EXPECT_EQ(v.qr, left[1]);
    EXPECT_EQ(v.pairHint, left[2]);
    EXPECT_EQ(v.pairDetail, left[3]);
    EXPECT_EQ(v.reset, left[4]);
    EXPECT_EQ(v.deviceName, right[2]);
    EXPECT_EQ(v.relayProvider, right[4]);
    EXPECT_EQ(v.zorva, right[5]);
    EXPECT_EQ(v.connect, right[6]);
    EXPECT_EQ(v.disconnect, right[7]);
    EXPECT_EQ(v.retry, right[8]);
    EXPECT_EQ(v.notice, right[9]);
    EXPECT_EQ(v.updateNotice, right[10]);
    EXPECT_EQ(v.downloadUpdate, right[11]);
    EXPECT_EQ(v.projects, right[12]);
}

TEST_F(WindowTest, ViewsStartInTheirInitialState)
{
    const ConnectorViews &v = views();
    // isHidden tells whether a widget itself was hidden, so it works although the window has not
    // been shown.
    for (QWidget *hidden : std::initializer_list<QWidget *>{v.qr, v.updateNotice, v.reset, v.disconnect, v.retry,
                                                            v.downloadUpdate})
        EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
    for (QWidget *shown : std::initializer_list<QWidget *>{v.badge, v.pairHint, v.connect, v.zorva, v.deviceName,
                                                           v.relayProvider})
        EXPECT_FALSE(shown->isHidden()) << shown->metaObject()->className();
    EXPECT_FALSE(v.connect->isEnabled());
    EXPECT_FALSE(v.deviceName->isEnabled());
    EXPECT_FALSE(v.relayProvider->isEnabled());
    // Zero modules per side: no code has been set yet.
    EXPECT_EQ(v.qr->size(), 0);

    EXPECT_EQ(v.deviceName->placeholderText(), QStringLiteral("我的电脑"));
    EXPECT_EQ(v.deviceName->accessibleName(), QStringLiteral("电脑名称"));
    EXPECT_EQ(v.deviceName->font().pixelSize(), 14);
    EXPECT_EQ(v.deviceName->font().weight(), QFont::Normal);

    ASSERT_EQ(v.relayProvider->count(), 2);
    EXPECT_EQ(v.relayProvider->itemText(0), QStringLiteral("Marrowfin"));
    // The item data, not the visible name, is what selectedProvider returns, so both are pinned.
    EXPECT_EQ(v.relayProvider->itemData(0), QStringLiteral("marrowfin"));
    EXPECT_EQ(v.relayProvider->itemText(1), QStringLiteral("三方中继"));
    EXPECT_EQ(v.relayProvider->itemData(1), QStringLiteral("thirdparty"));
    EXPECT_EQ(v.relayProvider->currentIndex(), 0);
    EXPECT_EQ(v.relayProvider->toolTip(), QStringLiteral("切换连接服务后，请用手机重新扫码。"));
    EXPECT_EQ(v.relayProvider->accessibleName(), QStringLiteral("连接服务"));

    auto *icon = qobject_cast<QLabel *>(childWidgets(childWidgets(window())[0])[0]);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->pixmap().isNull());
    // Measured in device-independent units, so a high-resolution pixmap still has to fit the
    // icon's 39 × 39 frame.
    EXPECT_LE(icon->pixmap().deviceIndependentSize().width(), 39);
    EXPECT_LE(icon->pixmap().deviceIndependentSize().height(), 39);

    EXPECT_EQ(v.qr->accessibleName(), QStringLiteral("手机连接这台电脑的二维码"));
    QAccessibleInterface *qrAccessible = QAccessible::queryAccessibleInterface(v.qr);
    ASSERT_TRUE(qrAccessible);
    EXPECT_EQ(qrAccessible->role(), QAccessible::Graphic);
}

TEST_F(WindowTest, LabelsCarryTheirFontsAlignmentAndColours)
{
    const std::vector<QWidget *> canvas = childWidgets(childWidgets(window())[0]);
    const std::vector<QWidget *> left = childWidgets(canvas[4]);
    const std::vector<QWidget *> right = childWidgets(canvas[5]);
    // Gives null if the widget at an index is not a ConnectorLabel, which the assertion in the
    // loop catches.
    const auto label = [](QWidget *widget) { return qobject_cast<ConnectorLabel *>(widget); };
    const struct {
        ConnectorLabel *label;
        int size;
        QFont::Weight weight;
        Qt::Alignment align;
        // No value means the label has no colour role of its own and uses the palette's text
        // colour.
        std::optional<ConnectorColor> color;
    } cases[] = {
        {label(canvas[1]), 26, QFont::DemiBold, Qt::AlignLeft, std::nullopt},
        {label(canvas[2]), 13, QFont::Normal, Qt::AlignLeft, ConnectorColor::secondaryLabelColor},
        {label(canvas[6]), 12, QFont::Normal, Qt::AlignHCenter, ConnectorColor::secondaryLabelColor},
        {label(left[0]), 16, QFont::DemiBold, Qt::AlignHCenter, std::nullopt},
        {label(right[0]), 16, QFont::DemiBold, Qt::AlignLeft, std::nullopt},
        {label(right[1]), 12, QFont::Medium, Qt::AlignLeft, ConnectorColor::secondaryLabelColor},
        {label(right[3]), 12, QFont::Medium, Qt::AlignLeft, ConnectorColor::secondaryLabelColor},
        {views().badge, 13, QFont::DemiBold, Qt::AlignHCenter, std::nullopt},
        {views().pairHint, 14, QFont::Medium, Qt::AlignHCenter, ConnectorColor::secondaryLabelColor},
        {views().pairDetail, 12, QFont::Medium, Qt::AlignHCenter, std::nullopt},
        {views().zorva, 13, QFont::Medium, Qt::AlignLeft, std::nullopt},
        {views().notice, 12, QFont::Normal, Qt::AlignLeft, ConnectorColor::systemRedColor},
        {views().updateNotice, 12, QFont::Medium, Qt::AlignLeft, ConnectorColor::controlAccentColor},
        {views().projects, 12, QFont::Normal, Qt::AlignLeft, ConnectorColor::secondaryLabelColor},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.label);
        SCOPED_TRACE(c.label->fullText().toStdString());
        EXPECT_EQ(c.label->font().pixelSize(), c.size);
        EXPECT_EQ(c.label->font().weight(), c.weight);
        // The table holds just the horizontal part; every label is also aligned to the top.
        EXPECT_EQ(c.label->alignment(), c.align | Qt::AlignTop);
        EXPECT_EQ(c.label->textColor(), c.color);
        EXPECT_FALSE(c.label->wordWrap());
        EXPECT_EQ(c.label->textFormat(), Qt::PlainText);
        // Text becomes selectable once the pointer is on the label, so the flag is checked after
        // an enter event.
        QEnterEvent pointer(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(c.label, &pointer);
        EXPECT_TRUE(c.label->textInteractionFlags() & Qt::TextSelectableByMouse) << "selectable under the pointer";
    }
}

TEST_F(WindowTest, LongLinesEndInAnEllipsisEachOnItsOwn)
{
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    ConnectorLabel *notice = views().notice;
    const QString longLine = QStringLiteral("连接器报告了一个非常长的错误说明，它远远超出了这一行能放下的宽度，必须被截断");
    const QString text = QStringLiteral("短的一行\n") + longLine;
    notice->setFullText(text);

    EXPECT_EQ(notice->fullText(), text);
    const QStringList shown = notice->text().split(u'\n');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("短的一行"));
    EXPECT_TRUE(shown[1].endsWith(u'…'));
    // Without its last character, the ellipsis, the shown line must be an unchanged beginning of
    // the full one.
    EXPECT_TRUE(longLine.startsWith(shown[1].chopped(1)));
    EXPECT_LE(QFontMetrics(notice->font()).horizontalAdvance(shown[1]), notice->width());

    // A larger font cuts the line again.
    QFont larger = notice->font();
    // Twice the notice's 12 pixels, so fewer characters fit into the same width.
    larger.setPixelSize(24);
    notice->setFont(larger);
    const QString cutAgain = notice->text().split(u'\n').value(1);
    EXPECT_LT(cutAgain.size(), shown[1].size());
    EXPECT_EQ(notice->fullText(), text);
}

TEST_F(WindowTest, ReturnClicksConnectOnlyWhileItCanBeClicked)
{
    // A bare layout, so a click reaches no action that would talk to a service.
    QWidget bare;
    const ConnectorViews v = buildConnectorLayout(&bare);
    bare.show();
    // Key shortcuts act in the active window, so the key presses wait until this one is active.
    QApplication::setActiveWindow(&bare);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bare));
    QSignalSpy clicks(v.connect, &QPushButton::clicked);

    // The layout starts with the connect button disabled, so Return must do nothing.
    QTest::keyClick(&bare, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 0);

    v.connect->setEnabled(true);
    QTest::keyClick(&bare, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1);
    // The keypad's Enter is a key of its own and has to work like Return.
    QTest::keyClick(&bare, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.count(), 2);

    // The button is still enabled here, so being hidden must be enough to stop the click.
    v.connect->hide();
    QTest::keyClick(&bare, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(WindowTest, CardsAndLabelsFollowADarkPalette)
{
    QWidget *canvas = childWidgets(window())[0];
    QWidget *leftCard = childWidgets(canvas)[4];
    const QPalette light = window()->palette();

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Base, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    window()->setPalette(dark);

    // The corner belongs to the canvas, the middle to the card.
    EXPECT_EQ(pixel(canvas, leftCard->geometry().topLeft()), QColor(30, 30, 30));
    // The card's own grab shows the canvas colour in its corner, so the card must not fill its
    // whole rectangle.
    EXPECT_EQ(pixel(leftCard, QPoint(0, 0)), QColor(30, 30, 30));
    // Half of the card's width of 286, and a height between the title, which ends at 36, and the
    // QR view, which starts at 97.
    EXPECT_EQ(pixel(leftCard, QPoint(143, 60)), QColor(45, 45, 45));
    EXPECT_EQ(views().pairHint->palette().color(QPalette::WindowText),
              connectorColor(ConnectorColor::secondaryLabelColor, dark));
    // The two palettes must give different colours, or the checks around this one would also pass
    // for a label that never followed.
    EXPECT_NE(connectorColor(ConnectorColor::secondaryLabelColor, dark),
              connectorColor(ConnectorColor::secondaryLabelColor, light));

    window()->setPalette(light);
    EXPECT_EQ(views().pairHint->palette().color(QPalette::WindowText),
              connectorColor(ConnectorColor::secondaryLabelColor, light));
}

// The desktop switching to dark while the window is open: a new application
// palette reaches every view, and switching back restores the light look.
TEST_F(WindowTest, EveryViewFollowsTheDesktopSwitchingAppearance)
{
    Document document;
    document.status = "online";
    document.notice = "中继暂时不可用";
    document.withCode(21, nowMs + 60'000);
    render(document);
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    QWidget *canvas = childWidgets(window())[0];
    QWidget *leftCard = childWidgets(canvas)[4];

    const QPalette light = QApplication::palette();
    QPalette dark = light;
    // Widgets take their colours from the group that matches their state, so inactive and disabled
    // ones would stay light if a single group were set.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(30, 30, 30));
        dark.setColor(group, QPalette::Base, QColor(45, 45, 45));
        dark.setColor(group, QPalette::WindowText, QColor(235, 235, 235));
        dark.setColor(group, QPalette::Text, QColor(235, 235, 235));
    }
    // Runs on an early return from a failed assertion too, so later tests do not inherit the dark
    // palette.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });

    // Dark comes first, so the light pass proves the way back and not just the starting look.
    for (const QPalette &desktop : {dark, light}) {
        // Qt hands the change to the widgets through the event loop.
        QApplication::setPalette(desktop);
        QCoreApplication::processEvents();
        SCOPED_TRACE(desktop.color(QPalette::Window).name().toStdString());
        const QImage shot = window()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(canvas->mapTo(window(), QPoint(2, 2))), desktop.color(QPalette::Window));
        // Left of the title text's line and above the QR view, on bare card.
        EXPECT_EQ(shot.pixelColor(leftCard->mapTo(window(), QPoint(20, 60))), desktop.color(QPalette::Base));
        for (ConnectorLabel *label : {views().badge, views().notice, views().pairDetail}) {
            // A label with a colour role gets that role's colour for the new palette; one without
            // follows the palette's text colour.
            const QColor expected = label->textColor() ? connectorColor(*label->textColor(), desktop)
                                                       : desktop.color(QPalette::WindowText);
            EXPECT_EQ(label->palette().color(QPalette::WindowText), expected) << label->fullText().toStdString();
        }
        // The QR code stays black on white.
        const QImage qr = views().qr->grab().toImage();
        int others = 0;
        for (int y = 0; y < qr.height(); ++y)
            for (int x = 0; x < qr.width(); ++x)
                others += qr.pixelColor(x, y) != QColor(Qt::white) && qr.pixelColor(x, y) != QColor(Qt::black);
        EXPECT_EQ(others, 0);
    }
}

// The disabled name field's placeholder reads as a placeholder: fainter than
// a real name in the same disabled field, in light and dark alike.
TEST_F(WindowTest, DisabledPlaceholderIsFainterThanDisabledText)
{
    QLineEdit *field = views().deviceName;
    ASSERT_FALSE(field->isEnabled());
    // How far the field's most contrasting pixel is from its background.
    const auto strongestInk = [field] {
        const QImage shot = field->grab().toImage();
        // Near the right edge at half height, beyond the end of either text, so this is the bare
        // field.
        const QColor base = shot.pixelColor(shot.width() - 4, shot.height() / 2);
        int strongest = 0;
        // Leaves out a 4-pixel margin, so the field's outline is not taken for ink.
        for (int y = 4; y < shot.height() - 4; ++y)
            for (int x = 4; x < shot.width() - 4; ++x)
                strongest = std::max(strongest, std::abs(qGray(shot.pixel(x, y)) - qGray(base.rgb())));
        return strongest;
    };
    QPalette dark = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(30, 30, 30));
        dark.setColor(group, QPalette::Base, QColor(45, 45, 45));
        // Disabled text is dimmer than active text in this dark palette, so the placeholder has to
        // be fainter than 130 on 45, not than 235.
        const int ink = group == QPalette::Disabled ? 130 : 235;
        dark.setColor(group, QPalette::Text, QColor(ink, ink, ink));
        dark.setColor(group, QPalette::WindowText, QColor(235, 235, 235));
    }
    const QPalette light = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    for (const QPalette &desktop : {light, dark}) {
        QApplication::setPalette(desktop);
        QCoreApplication::processEvents();
        SCOPED_TRACE(desktop.color(QPalette::Window).name().toStdString());
        // An empty field shows its placeholder; the name set below replaces it in the same
        // disabled field.
        field->setText(QString());
        const int placeholder = strongestInk();
        field->setText(QStringLiteral("书房的电脑"));
        const int text = strongestInk();
        // A placeholder that is not drawn at all would also be fainter than the text, so it must
        // leave some ink.
        EXPECT_GT(placeholder, 0);
        EXPECT_LT(placeholder, text);
    }
}
