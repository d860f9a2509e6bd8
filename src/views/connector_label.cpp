#include "connector_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringList>

ConnectorLabel::ConnectorLabel(const QString &text, int pixelSize, QFont::Weight weight,
                               Qt::Alignment horizontal, QWidget *parent)
    : QLabel(parent), fullText(text)
{
    QFont systemFont = font();
    systemFont.setPixelSize(pixelSize);
    systemFont.setWeight(weight);
    setFont(systemFont);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(horizontal | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    showFittedText();
}

void ConnectorLabel::setText(const QString &text)
{
    if (text == fullText)
        return;
    fullText = text;
    showFittedText();
}

void ConnectorLabel::setTextColor(ConnectorColor name)
{
    colorName = name;
    applyTextColor();
}

void ConnectorLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showFittedText();
}

void ConnectorLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        showFittedText();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ParentChange:
        applyTextColor();
        break;
    default:
        break;
    }
}

void ConnectorLabel::showFittedText()
{
    const QFontMetrics metrics(font());
    const int width = contentsRect().width();
    QStringList lines = fullText.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

void ConnectorLabel::applyTextColor()
{
    if (!colorName)
        return;
    // Resolved against the surroundings, not this label's own palette, whose
    // text role this very call overrides.
    const QPalette surroundings = parentWidget() ? parentWidget()->palette() : QGuiApplication::palette();
    const QColor color = connectorColor(*colorName, surroundings);
    if (palette().color(QPalette::WindowText) == color)
        return;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, color);
    setPalette(own);
}
