/*
 * Turns a named colour into a concrete one for the given palette: some names read a palette role,
 * the others choose from a fixed pair by what darkPalette() reports. No state is kept, so a caller
 * that stores the result must ask again when the palette changes.
 */
#include "connector_color.h"

#include "connector_palette.h"

QColor connectorColor(ConnectorColor name, const QPalette &palette)
{
    const bool dark = darkPalette(palette);
    // Colours the palette has no role for keep fixed light and dark values,
    // close to the desktop conventions the design was drawn with.
    const auto pair = [dark](QColor light, QColor darkVariant) { return dark ? darkVariant : light; };
    switch (name) {
    case ConnectorColor::windowBackgroundColor:
        return palette.color(QPalette::Window);
    case ConnectorColor::controlBackgroundColor:
        return palette.color(QPalette::Base);
    case ConnectorColor::separatorColor:
        // An alpha of 26 out of 255 is about 10 percent, so the line tints what lies beneath it.
        return pair(QColor(0, 0, 0, 26), QColor(255, 255, 255, 26));
    case ConnectorColor::secondaryLabelColor:
        return pair(QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
    case ConnectorColor::systemGreenColor:
        return pair(QColor(40, 167, 69), QColor(48, 209, 88));
    case ConnectorColor::systemOrangeColor:
        return pair(QColor(230, 126, 0), QColor(255, 159, 10));
    case ConnectorColor::systemRedColor:
        return pair(QColor(224, 36, 36), QColor(255, 69, 58));
    case ConnectorColor::controlAccentColor:
        return palette.color(QPalette::Highlight);
    }
    // Reached by a value that has no case above.
    return palette.color(QPalette::WindowText);
}
