/*
 * Tests ConnectorLabel, which cuts lines that are too wide but keeps the full text for screen
 * readers, selection copies and its context menu. The fixture builds a label whose second line is
 * cut, and enter and leave events sent straight to it stand in for the pointer. Text can be
 * selected only after an enter event, so the copy and menu tests begin with one.
 */
#include "connector_label.h"
#include "qt_print.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Far wider than the 160 units the fixture gives the label, so it is cut there.
const QString kLongLine = QStringLiteral("连接器报告了一个非常长的错误说明，它远远超出了这一行能放下的宽度");
const QString kText = QStringLiteral("短的一行\n") + kLongLine;

// A label narrow enough to cut its second line.
class LabelTest : public ::testing::Test {
protected:
    LabelTest()
    {
        // The parent owns the label and deletes it, so the raw pointer needs no cleanup.
        label = new ConnectorLabel(kText, 13, QFont::Normal, Qt::AlignLeft, &parent);
        label->setGeometry(0, 0, 160, 40);
        // The lines as cut for this width. They are not refreshed when a test sets another text.
        shownLines = label->text().split(u'\n');
    }

    void pointerEnters()
    {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(label, &enter);
    }

    void pointerLeaves()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
    }

    bool selectable() const { return label->textInteractionFlags() & Qt::TextSelectableByMouse; }

    QWidget parent;
    ConnectorLabel *label;
    QStringList shownLines;
};

TEST_F(LabelTest, TextStaysInPlaceAsThePointerMakesItSelectable)
{
    // Grabbed before the pointer enters: becoming selectable must not shift the text by a single
    // pixel.
    const QImage plain = label->grab().toImage();
    pointerEnters();
    ASSERT_TRUE(selectable());
    EXPECT_EQ(label->grab().toImage(), plain);
}

TEST_F(LabelTest, TextIsSelectableWhileThePointerIsOnItOrSomethingIsSelected)
{
    EXPECT_FALSE(selectable());
    pointerEnters();
    EXPECT_TRUE(selectable());
    pointerLeaves();
    EXPECT_FALSE(selectable()) << "nothing was selected";

    pointerEnters();
    // From here the selection, not the pointer, keeps the text selectable.
    label->setSelection(0, 2);
    pointerLeaves();
    EXPECT_TRUE(selectable()) << "the selection must survive the pointer leaving";
    EXPECT_EQ(label->selectedText(), shownLines[0].left(2));

    label->setFullText(QStringLiteral("新的文字"));
    EXPECT_FALSE(selectable()) << "a new text ends the selection";
    EXPECT_EQ(label->text(), QStringLiteral("新的文字"));
}

TEST_F(LabelTest, ScreenReadersGetTheFullText)
{
    ASSERT_TRUE(shownLines.value(1).endsWith(u'…'));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), kText);

    // The same accessible object must report the new text, so the name may not be fixed when it is
    // created.
    label->setFullText(kLongLine);
    EXPECT_EQ(accessible->text(QAccessible::Name), kLongLine);
    EXPECT_TRUE(label->text().endsWith(u'…'));
}

TEST_F(LabelTest, CopyingASelectionCopiesTheFullText)
{
    // Offset of the second line in the shown text: four characters and the line break, so 5.
    const qsizetype secondLine = shownLines[0].size() + 1;
    // Number of characters kept before the ellipsis.
    const qsizetype head = shownLines[1].size() - 1;
    // Offsets count characters of the shown text. A selection that includes the ellipsis also
    // copies everything it replaces; one that stops before it copies just what is seen.
    const struct {
        const char *name;
        qsizetype start;
        qsizetype length;
        QString copied;
    } cases[] = {
        {"everything", 0, label->text().size(), kText},
        {"the whole short line", 0, shownLines[0].size(), shownLines[0]},
        {"inside the kept head", secondLine + 2, 3, kLongLine.mid(2, 3)},
        {"up to the ellipsis", secondLine, head, kLongLine.left(head)},
        {"over the ellipsis", secondLine + 2, head - 1, kLongLine.mid(2)},
        {"across both lines", 2, label->text().size() - 2, QStringLiteral("一行\n") + kLongLine},
    };
    // QLabel takes a selection only while its text is interactive, which the enter event turns on.
    pointerEnters();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        label->setSelection(int(c.start), int(c.length));
        // Without this, a copy that does nothing could pass on text left by an earlier case.
        QApplication::clipboard()->clear();
        QTest::keySequence(label, QKeySequence::Copy);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);

    }
}

// The label's context menu, opened at its first character.
QMenu *openContextMenu(ConnectorLabel *label)
{
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &press);
    // Finds the first menu among the label's children, or null if none opened, so an earlier menu
    // has to be gone by now.
    return label->findChild<QMenu *>();
}

void trigger(QMenu *menu, const char *action)
{
    // Looks the action up by object name, which does not depend on the menu's language.
    QAction *item = menu->findChild<QAction *>(QLatin1String(action));
    ASSERT_NE(item, nullptr) << action;
    ASSERT_TRUE(item->isEnabled()) << action;
    item->trigger();
    menu->close();
    // Carries out a deletion the closed menu may have pending at once, so that the next
    // openContextMenu does not find the old menu.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(LabelTest, ContextMenuCopiesAndSelectsTheFullText)
{
    pointerEnters();
    QMenu *menu = openContextMenu(label);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->findChild<QAction *>(QStringLiteral("edit-copy"))->isEnabled()) << "nothing is selected";
    trigger(menu, "select-all");
    EXPECT_EQ(label->selectionStart(), 0);
    EXPECT_EQ(label->selectedText().size(), label->text().size());

    QApplication::clipboard()->clear();
    menu = openContextMenu(label);
    ASSERT_NE(menu, nullptr);
    trigger(menu, "edit-copy");
    EXPECT_EQ(QApplication::clipboard()->text(), kText);

    // Part of the cut line, over its ellipsis.
    const qsizetype secondLine = shownLines[0].size() + 1;
    // From the third character of the cut line to its end, ellipsis included, so the hidden rest
    // is copied too.
    label->setSelection(int(secondLine + 2), int(shownLines[1].size() - 2));
    menu = openContextMenu(label);
    ASSERT_NE(menu, nullptr);
    trigger(menu, "edit-copy");
    EXPECT_EQ(QApplication::clipboard()->text(), kLongLine.mid(2));
}

} // namespace
