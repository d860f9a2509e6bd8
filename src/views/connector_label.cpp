#include "connector_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStringList>

#include <algorithm>

namespace {

// Where a position in the shown text falls in the full text. A shown line is
// either the full line or its head followed by an ellipsis; inside the head a
// position stays in its column, on or past the ellipsis it stands for the
// whole hidden rest, so a selection reaching the ellipsis copies the line's end.
qsizetype fullPosition(const QStringList &fullLines, const QStringList &shownLines, qsizetype shown)
{
    qsizetype full = 0;
    for (qsizetype i = 0; i < shownLines.size(); ++i) {
        const QString &line = shownLines[i];
        const QString &whole = fullLines[i];
        if (shown <= line.size()) {
            if (line == whole)
                return full + shown;
            const auto head = std::mismatch(line.begin(), line.end(), whole.begin(), whole.end()).first - line.begin();
            const qsizetype kept = std::min<qsizetype>(head, std::max<qsizetype>(line.size() - 1, 0));
            return full + (shown <= kept ? shown : whole.size());
        }
        shown -= line.size() + 1;
        full += whole.size() + 1;
    }
    return full;
}

} // namespace

ConnectorLabel::ConnectorLabel(const QString &text, int pixelSize, QFont::Weight weight,
                               Qt::Alignment horizontal, QWidget *parent)
    : QLabel(parent), wholeText(text)
{
    QFont systemFont = font();
    systemFont.setPixelSize(pixelSize);
    systemFont.setWeight(weight);
    setFont(systemFont);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(horizontal | Qt::AlignTop);
    setAccessibleName(wholeText);
    showFittedText();
}

void ConnectorLabel::setFullText(const QString &text)
{
    if (text == wholeText)
        return;
    wholeText = text;
    setAccessibleName(wholeText);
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

void ConnectorLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    setSelectable(true);
}

void ConnectorLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (!hasSelectedText())
        setSelectable(false);
}

void ConnectorLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copySelection(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ConnectorLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // QLabel has just put the shown selection into the X11 primary selection.
    QLabel::mouseReleaseEvent(event);
    if (QGuiApplication::clipboard()->supportsSelection() && hasSelectedText())
        copySelection(QClipboard::Selection);
}

void ConnectorLabel::showFittedText()
{
    const QFontMetrics metrics(font());
    const int width = contentsRect().width();
    QStringList lines = wholeText.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown == QLabel::text())
        return;
    // A new text ends any selection, so away from the pointer the label can
    // go back to plain text.
    if (!underMouse())
        setSelectable(false);
    QLabel::setText(shown);
    // A selectable label lays its text out at the first paint after a change
    // and asks for a second paint as it does. Measuring it now does that
    // layout here instead, so a new text costs one paint.
    if (textInteractionFlags() != Qt::NoTextInteraction)
        heightForWidth(size().width());
}

void ConnectorLabel::setSelectable(bool selectable)
{
    const Qt::TextInteractionFlags flags = selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    if (textInteractionFlags() != flags)
        setTextInteractionFlags(flags);
}

QString ConnectorLabel::selectedFullText() const
{
    const QStringList fullLines = wholeText.split(QLatin1Char('\n'));
    const QStringList shownLines = QLabel::text().split(QLatin1Char('\n'));
    const qsizetype start = selectionStart();
    const qsizetype from = fullPosition(fullLines, shownLines, start);
    const qsizetype to = fullPosition(fullLines, shownLines, start + selectedText().size());
    return wholeText.mid(from, to - from);
}

void ConnectorLabel::copySelection(QClipboard::Mode mode) const
{
    QGuiApplication::clipboard()->setText(selectedFullText(), mode);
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
