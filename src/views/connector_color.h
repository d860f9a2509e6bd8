#pragma once

#include <QColor>

class QPalette;

// The window's colours by the names the design uses. Each follows the light or
// dark appearance of the palette it is resolved against; the QR code alone
// stays black on white and does not use this table.
enum class ConnectorColor {
    windowBackgroundColor,
    controlBackgroundColor,
    separatorColor,
    secondaryLabelColor,
    systemGreenColor,
    systemOrangeColor,
    systemRedColor,
    controlAccentColor,
};

QColor connectorColor(ConnectorColor name, const QPalette &palette);
