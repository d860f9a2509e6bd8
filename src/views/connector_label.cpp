#include "connector_label.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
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
                               Qt::Alignment horizontal, QWidget *parent, QAccessible::Role role)
    : QLabel(parent), role(role), wholeText(text)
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
    setAccessibleName(spokenText());
    showFittedText();
}

void ConnectorLabel::setUnspokenPrefix(const QString &prefix)
{
    unspokenPrefix = prefix;
    setAccessibleName(spokenText());
}

QString ConnectorLabel::spokenText() const
{
    return !unspokenPrefix.isEmpty() && wholeText.startsWith(unspokenPrefix) ? wholeText.mid(unspokenPrefix.size())
                                                                            : wholeText;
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

void ConnectorLabel::contextMenuEvent(QContextMenuEvent *event)
{
    // QLabel's own menu would copy and select the text as shown, each line
    // cut to the width; this one acts on the full text, as Ctrl+C does.
    if (textInteractionFlags() == Qt::NoTextInteraction) {
        event->ignore();
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QStringLiteral("复制"), this, [this] { copySelection(QClipboard::Clipboard); });
    copy->setObjectName(QStringLiteral("edit-copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    QAction *all = menu->addAction(QStringLiteral("全选"), this, [this] { selectEverything(); });
    all->setObjectName(QStringLiteral("select-all"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!wholeText.isEmpty());
    menu->popup(event->globalPos());
    event->accept();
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

void ConnectorLabel::selectEverything()
{
    // The whole shown text stands for the whole full text; where the
    // platform has a primary selection, selecting fills it, as a drag does.
    setSelection(0, int(QLabel::text().size()));
    if (QGuiApplication::clipboard()->supportsSelection())
        copySelection(QClipboard::Selection);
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
