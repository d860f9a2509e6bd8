#include "connector_text_field.h"

#include <QEvent>

namespace {

// Halfway between the disabled text and the field's disabled background.
QColor disabledPlaceholder(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Disabled, QPalette::Text);
    const QColor base = palette.color(QPalette::Disabled, QPalette::Base);
    return QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2, (text.blue() + base.blue()) / 2);
}

} // namespace

ConnectorTextField::ConnectorTextField(QWidget *parent) : QLineEdit(parent)
{
    applyPlaceholderColor();
}

void ConnectorTextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::ParentChange)
        applyPlaceholderColor();
}

void ConnectorTextField::applyPlaceholderColor()
{
    const QColor color = disabledPlaceholder(palette());
    if (palette().color(QPalette::Disabled, QPalette::PlaceholderText) == color)
        return;
    QPalette own = palette();
    own.setColor(QPalette::Disabled, QPalette::PlaceholderText, color);
    setPalette(own);
}
