#include "window_fixture.h"

#include <QAccessible>
#include <QLabel>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The texts of the labels that name widget for a screen reader.
QStringList labelledBy(QWidget *widget)
{
    QStringList labels;
    for (const auto &[label, relation] : accessible(widget)->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    return labels;
}

} // namespace

// What a screen reader finds in the window: a frame named by its title,
// controls named by the labels beside them, the status without its drawn
// bullet, the pictures described.
TEST_F(WindowTest, ScreenReadersFindEveryPartNamed)
{
    Document document;
    document.withCode(21, nowMs + 60'000);
    render(document);

    QAccessibleInterface *frame = accessible(window());
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Zorva 随行连接器"));

    QAccessibleInterface *provider = accessible(views().relayProvider);
    EXPECT_EQ(provider->role(), QAccessible::ComboBox);
    EXPECT_EQ(provider->text(QAccessible::Name), QStringLiteral("连接服务"));
    EXPECT_EQ(provider->text(QAccessible::Value), QStringLiteral("Marrowfin"));
    EXPECT_EQ(labelledBy(views().relayProvider), QStringList{QStringLiteral("连接服务")});
    EXPECT_EQ(accessible(views().deviceName)->text(QAccessible::Name), QStringLiteral("电脑名称"));
    EXPECT_EQ(labelledBy(views().deviceName), QStringList{QStringLiteral("电脑名称")});

    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  已连接"));
    EXPECT_EQ(accessible(views().badge)->text(QAccessible::Name), QStringLiteral("已连接"));
    // Status and notice are statuses, whose changes a screen reader follows.
    EXPECT_EQ(accessible(views().badge)->role(), QAccessible::StatusBar);
    EXPECT_EQ(accessible(views().notice)->role(), QAccessible::StatusBar);

    QAccessibleInterface *qr = accessible(views().qr);
    EXPECT_EQ(qr->role(), QAccessible::Graphic);
    EXPECT_EQ(qr->text(QAccessible::Name), QStringLiteral("手机连接这台电脑的二维码"));
    EXPECT_TRUE(qr->text(QAccessible::Description).contains(QStringLiteral("配对码 428913")))
        << qr->text(QAccessible::Description).toStdString();

    QStringList pictures;
    for (QLabel *label : window()->findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            pictures << accessible(label)->text(QAccessible::Name);
    EXPECT_EQ(pictures, QStringList{QStringLiteral("Zorva 随行连接器图标")});
}
