/*
 * Moves a window once, as soon as it has a frame, so that the frame lies within reach on its
 * screen. A one-shot event filter waits for a move or resize with known margins, has each axis
 * worked out separately, and then retires.
 */
#include "window_placement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

int reachableStart(int start, int size, int areaStart, int areaSize)
{
    // Touching the far edge still counts as inside: start 100 with size 900 stays at 100 in an
    // area from 0 to 1000.
    if (start >= areaStart && start + size <= areaStart + areaSize)
        return start;
    // In that area, size 800 at 300 would end at 1100, so it goes to 100; size 1200 goes to 0 and
    // only its far end is cut off.
    return size <= areaSize ? areaStart + (areaSize - size) / 2 : areaStart;
}

// Waits for the window's first move or resize with a frame around it.
class FramePlacement : public QObject {
public:
    explicit FramePlacement(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool changed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        // Null margins mean there is no frame yet, so the filter stays for a later event.
        if (watched != m_window || !changed || !m_window->windowHandle()
            || m_window->windowHandle()->frameMargins().isNull() || !m_window->screen())
            return false;
        const QRect frame = m_window->frameGeometry();
        const QPoint reachable = reachableFrameTopLeft(frame, m_window->screen()->availableGeometry());
        if (reachable != frame.topLeft())
            m_window->move(reachable);
        m_window->removeEventFilter(this);
        // Deferred, since this object's own method is still running.
        deleteLater();
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

QPoint reachableFrameTopLeft(const QRect &frame, const QRect &available)
{
    return {reachableStart(frame.left(), frame.width(), available.left(), available.width()),
            reachableStart(frame.top(), frame.height(), available.top(), available.height())};
}

void keepFrameReachable(QWidget *window)
{
    // The window owns the filter as its child, so one that never fires goes with the window.
    new FramePlacement(window);
}
