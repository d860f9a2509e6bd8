#include "connector_window.h"

#include "color_scheme_portal.h"
#include "connector_client.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {

// The bar goes on top and everything else moves down by its height, so the
// content keeps its fixed size and places.
void addMenuBar(QWidget *window, QMenu *menu)
{
    auto *bar = new QMenuBar(window);
    bar->setNativeMenuBar(false);
    bar->addMenu(menu);
    const int height = bar->sizeHint().height();
    for (QWidget *content : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (content != bar)
            content->move(content->pos() + QPoint(0, height));
    }
    bar->setGeometry(0, 0, window->width(), height);
    window->setFixedSize(window->width(), window->height() + height);
}

} // namespace

void ConnectorWindow::applicationDidFinishLaunching()
{
    // Asked first, so the answer usually comes before the window's first frame.
    if (const std::optional<QDBusConnection> bus = desktopSessionBus())
        followDesktopAppearance(*bus);
    buildWindow();
    if (applicationMenu)
        addMenuBar(window.get(), applicationMenu);
    window->installEventFilter(this);

    connector.setTransport(new ConnectorClient(connector.environment().port, this));
    timer = new QTimer(this);
    timer->setInterval(250);
    QObject::connect(timer, &QTimer::timeout, this, &ConnectorWindow::tick);
    timer->start();

    if (const QScreen *screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();

    // Marks the service busy at once, so no tick polls before the start is done.
    bootService();
}

void ConnectorWindow::applicationWillTerminate()
{
    // The connector service itself keeps running; only this window's link to it ends.
    timer->stop();
    connector.cancelRequests();
}

bool ConnectorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == views.deviceName
        && (event->type() == QEvent::MouseButtonPress
            || (event->type() == QEvent::FocusIn
                && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)))
        namePressed();
    if (watched == window.get() && event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if (change->oldState().testFlag(Qt::WindowMinimized) && !window->isMinimized())
            windowDidDeminiaturize();
        // The window has one size. A title bar drawn by Qt itself (Wayland
        // without the desktop's decorations) may still maximise it on a
        // double click, leaving the content in a corner of a large frame.
        const Qt::WindowStates enlarged = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (window->windowState() & enlarged)
            window->setWindowState(window->windowState() & ~enlarged);
    }
    return QObject::eventFilter(watched, event);
}
