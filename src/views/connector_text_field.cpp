#include "connector_text_field.h"

#include "connector_palette.h"

#include <QEvent>
#include <QGuiApplication>

namespace {

// Part of the way from one colour to another.
QColor blend(const QColor &from, const QColor &to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

// In a dark appearance the field lies on a card of the very same base
// colour, and the style's dark frame hardly shows there: a fill a step
// towards the text colour marks it out. In a light one the frame does.
constexpr double kDarkFieldLift = 0.12;

} // namespace

ConnectorTextField::ConnectorTextField(QWidget *parent) : QLineEdit(parent)
{
    applyAppearanceColors();
}

void ConnectorTextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::ParentChange)
        applyAppearanceColors();
}

void ConnectorTextField::applyAppearanceColors()
{
    // Resolved against the surroundings, not this field's own palette, whose
    // roles this very call overrides.
    const QPalette surroundings = parentWidget() ? parentWidget()->palette() : QGuiApplication::palette();
    const bool dark = darkPalette(surroundings);
    QPalette own = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor base = surroundings.color(group, QPalette::Base);
        own.setColor(group, QPalette::Base,
                     dark ? blend(base, surroundings.color(group, QPalette::Text), kDarkFieldLift) : base);
    }
    // Disabled, halfway between the disabled text and the field's disabled
    // background, so an empty field never reads as filled in.
    own.setColor(QPalette::Disabled, QPalette::PlaceholderText,
                 blend(own.color(QPalette::Disabled, QPalette::Text), own.color(QPalette::Disabled, QPalette::Base), 0.5));
    if (own == palette())
        return;
    setPalette(own);
}
