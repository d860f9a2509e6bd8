#pragma once

#include "connector_color.h"

#include <QAccessible>
#include <QFont>
#include <QClipboard>
#include <QLabel>

#include <optional>

// The window's label: plain, selectable text in the system font, top-aligned,
// never word-wrapped. A line feed starts a new line, and every line too long
// for the label ends in an ellipsis.
//
// Callers set and read the full text. QLabel's own text() is what is shown,
// each line cut to the width; screen readers and copied selections get the
// full text instead.
//
// The text is selectable wherever the pointer can reach it: selection is
// switched on as the pointer enters the label and off again once it has left
// with nothing selected. A selectable QLabel keeps its text in a whole text
// document, rebuilt and laid out again at every change, which made the
// countdown line the window's main idle cost while nobody was selecting.
class ConnectorLabel : public QLabel {
    Q_OBJECT

public:
    // pixelSize is in device-independent pixels, the unit of every frame.
    // A label whose changes a screen reader should follow is a status
    // (QAccessible::StatusBar); it is given at construction, since Qt may
    // describe the label to an active screen reader from then on.
    ConnectorLabel(const QString &text, int pixelSize, QFont::Weight weight, Qt::Alignment horizontal,
                   QWidget *parent, QAccessible::Role role = QAccessible::StaticText);

    QAccessible::Role accessibleRole() const { return role; }

    QString fullText() const { return wholeText; }
    void setFullText(const QString &text);

    // A lead that is only drawn (a status bullet): a screen reader gets the
    // full text without it.
    void setUnspokenPrefix(const QString &prefix);

    // A named colour that follows the appearance; none keeps the palette's own.
    std::optional<ConnectorColor> textColor() const { return colorName; }
    void setTextColor(ConnectorColor name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showFittedText();
    void setSelectable(bool selectable);
    void applyTextColor();
    QString spokenText() const;
    QString selectedFullText() const;
    void copySelection(QClipboard::Mode mode) const;
    void selectEverything();

    const QAccessible::Role role;
    QString wholeText;
    QString unspokenPrefix;
    std::optional<ConnectorColor> colorName;
};
