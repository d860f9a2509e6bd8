#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A virtual X display that any local user may draw on, and the synthetic
// input and screenshots of xdotool and ImageMagick on it.
class XDisplay {
public:
    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // Starts the server with a screen of size; a description of the problem
    // on failure.
    std::optional<QString> start(QSize size = QSize(1024, 768));
    // Starts openbox on it, with its stock settings, and waits until it manages
    // windows; a description of the problem on failure.
    std::optional<QString> startWindowManager();
    // ":N"
    QString name() const { return displayName; }

    // Runs xdotool with args (bounded at 20 s); its standard output.
    QString xdotool(const QStringList &args) const;
    // The visible top-level window titled exactly title, if there is one now.
    std::optional<QString> findWindow(const QString &title) const;
    // The place and size on the screen of its content, without any frame.
    QRect geometry(const QString &window) const;
    void click(const QPoint &at) const;
    // A click at a point of window's own content, wherever a window manager
    // has put the window and whatever frame it drew around it.
    void clickIn(const QString &window, const QPoint &at) const;
    QImage screenshot() const;

private:
    QProcess server;
    QProcess windowManager;
    QString displayName;
    QTemporaryDir shots;
};
