#pragma once

#include "connector_color.h"

#include <QFont>
#include <QLabel>

#include <optional>

// The window's label: plain, selectable text in the system font, top-aligned,
// never word-wrapped. A line feed starts a new line, and every line too long
// for the label ends in an ellipsis.
//
// text() and setText() here mean the full text. What QLabel itself holds is
// the shown form with each line cut to the width, so callers go through these
// two and never through a QLabel pointer.
class ConnectorLabel : public QLabel {
    Q_OBJECT

public:
    // pixelSize is in device-independent pixels, the unit of every frame.
    ConnectorLabel(const QString &text, int pixelSize, QFont::Weight weight, Qt::Alignment horizontal,
                   QWidget *parent);

    QString text() const { return fullText; }
    void setText(const QString &text);

    // A named colour that follows the appearance; none keeps the palette's own.
    std::optional<ConnectorColor> textColor() const { return colorName; }
    void setTextColor(ConnectorColor name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showFittedText();
    void applyTextColor();

    QString fullText;
    std::optional<ConnectorColor> colorName;
};
