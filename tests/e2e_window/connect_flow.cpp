/*
 * Measures how dark part of a screenshot is, and drives the window with X input until the
 * connector's log shows a successful start.
 */
#include "connect_flow.h"

#include "running_app.h"
#include "x_display.h"

#include <QFile>

using namespace std::chrono_literals;

double darkShare(const QImage &screen, const QRect &area)
{
    int dark = 0;
    // QRect's bottom and right lie inside the area, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(screen.pixel(x, y)) < 60 ? 1 : 0;
    return double(dark) / (area.width() * area.height());
}

bool connectAs(const XDisplay &display, QPoint content, const TestAccount &user, const QString &name)
{
    const auto started = [&] {
        // Opened afresh at each poll, so a log not yet created just counts as not started.
        QFile log(user.home() + QStringLiteral("/.zorva-mobile/connector/logs/connector.log"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("POST /api/connector/start 200");
    };
    const auto attempt = [&] {
        display.click(kNameField.center() + content);
        // Selects what an earlier attempt typed, so the name replaces it.
        display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        display.xdotool({QStringLiteral("type"), name});
        display.click(kConnectButton.center() + content);
        return eventually(started, 3s);
    };
    return eventually(attempt, 30s);
}
