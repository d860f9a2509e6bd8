#include "window_fixture.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>

// The unpair question: a sheet with its message in bold above the
// informative text, each text on one line, 解除配对 as the default and
// Escape answering 取消.
TEST_F(WindowTest, UnpairSheetReadsLikeAnAlert)
{
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    Document paired;
    paired.pairing = "paired";
    render(paired);
    ASSERT_TRUE(controller->state().paired);
    controller->resetPairing();
    auto *sheet = window()->findChild<QMessageBox *>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    const auto *message = sheet->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const auto *informative = sheet->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("解除手机配对？"));
    EXPECT_TRUE(message->font().bold());
    EXPECT_FALSE(informative->font().bold());
    EXPECT_GE(informative->geometry().top(), message->geometry().bottom());
    // One line each: no word of either text is split.
    for (const QLabel *label : {message, informative}) {
        const QFontMetrics metrics(label->font());
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, label->width(), 0), Qt::TextWordWrap, label->text());
        EXPECT_LT(wrapped.height(), 2 * metrics.lineSpacing()) << label->text().toStdString();
    }
    EXPECT_GE(sheet->width(), 300);

    EXPECT_EQ(sheet->defaultButton()->text(), QStringLiteral("解除配对"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(sheet->clickedButton()->text(), QStringLiteral("取消"));
}
