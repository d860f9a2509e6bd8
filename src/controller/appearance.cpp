#include "connector_window.h"

#include "color_scheme_portal.h"
#include "connector_palette.h"

#include <QApplication>

void ConnectorWindow::followDesktopAppearance(const QDBusConnection &bus)
{
    auto *portal = new ColorSchemePortal(bus, this);
    QObject::connect(portal, &ColorSchemePortal::schemeChanged, this, [](ColorScheme scheme) {
        // Back to the platform's palette first: it may have changed since,
        // and it decides whether ours is needed at all. A palette with no
        // role of its own is the platform's, and keeps following it.
        QApplication::setPalette(QPalette());
        if (const std::optional<QPalette> own = schemePalette(scheme, QApplication::palette()))
            QApplication::setPalette(*own);
    });
}
