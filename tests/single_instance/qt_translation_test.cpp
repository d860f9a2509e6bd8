/*
 * Collects the texts Qt writes for a line edit's context menu and a message box three times under
 * one QApplication: untranslated, after an install that must fail, and after one that must
 * succeed. The first list is the baseline for both later checks, so it has to be taken before any
 * translator is installed.
 */
#include "qt_translation.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The texts a user meets that Qt itself writes: the name field's context
// menu and a message box's standard buttons.
QStringList qtTexts()
{
    QLineEdit field;
    // The caller owns the menu this returns; declared after field, it is also destroyed before it.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    texts.append(box.button(QMessageBox::Ok)->text());
    texts.append(box.button(QMessageBox::Cancel)->text());
    return texts;
}

TEST(QtTranslationTest, QtsOwnTextsAreChineseAndStayEnglishWithoutTheTranslation)
{
    int argc = 1;
    char program[] = "zorva-connector";
    char *argv[] = {program, nullptr};
    QApplication app(argc, argv);
    const QStringList english = qtTexts();
    // Guards the baseline: unless it is English, the comparisons below prove nothing.
    ASSERT_TRUE(english.contains(QStringLiteral("Select All\tCtrl+A"))) << english.join(u'|').toStdString();

    const QTemporaryDir empty;
    QTranslator missing;
    EXPECT_FALSE(installQtTranslation(missing, empty.path()));
    EXPECT_EQ(qtTexts(), english);

    QTranslator chinese;
    ASSERT_TRUE(installQtTranslation(chinese, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << "qt6-translations-l10n is not installed";
    const QStringList translated = qtTexts();
    ASSERT_EQ(translated.size(), english.size());
    for (qsizetype i = 0; i < english.size(); ++i) {
        SCOPED_TRACE(english[i].toStdString());
        EXPECT_NE(translated[i], english[i]);
        // One Han character is enough, since a translated text may keep Latin parts such as the
        // shortcut "Ctrl+A".
        EXPECT_TRUE(std::any_of(translated[i].cbegin(), translated[i].cend(),
                                [](QChar c) { return c.script() == QChar::Script_Han; }))
            << translated[i].toStdString();
    }
}

} // namespace
