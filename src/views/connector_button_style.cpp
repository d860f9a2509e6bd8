#include "connector_button_style.h"

#include <QStyleOptionButton>

void ConnectorButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                       const QWidget *widget) const
{
    // The bezel, the title and the focus ring are all drawn from this one
    // element's rectangle, so insetting it here moves all three together.
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionButton inset = *button;
    inset.rect = button->rect.marginsRemoved(kBezelInset);
    QProxyStyle::drawControl(element, &inset, painter, widget);
}
