#pragma once

#include "test_account.h"
#include "private_bus.h"

#include <QImage>
#include <QJsonValue>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// A window as the shell sees it.
struct GnomeWindow {
    bool focused = false;
    bool onTop = false;  // above every other normal window
    QRect frame;         // with mutter's title bar, in logical pixels
};

// GNOME Shell of the user's, headless on a virtual monitor of 1280 × 800,
// with Xwayland, its session bus with dconf and GNOME's desktop portal, a
// private system bus, and what a person does on it through the shell's own
// D-Bus interfaces (our gnome-shell-control): the pointer and keyboard of a
// remote desktop session, screenshots, and the shell's script to launch
// applications as the dash does and to look at its windows. The shell runs in
// a mount namespace of its own, where a tmpfs hides systemd's runtime folder:
// it is not started by a systemd user session, and must not try to be one.
class GnomeSession {
public:
    explicit GnomeSession(const TestAccount &user) : user(user) {}
    ~GnomeSession();
    GnomeSession(const GnomeSession &) = delete;
    GnomeSession &operator=(const GnomeSession &) = delete;

    // Why a session cannot run here (a program missing), or nothing.
    static std::optional<QString> missingTool();

    // Starts the buses, the shell, the portal and the input; a description of
    // the problem on failure.
    std::optional<QString> start();
    // What a program needs in its environment to be a client of this session.
    QStringList clientEnvironment() const;

    // The shell's script's value; nothing when it failed.
    std::optional<QJsonValue> eval(const QString &script);
    std::optional<GnomeWindow> findWindow(const QString &title);
    // The application of the desktop file named desktopId (in the user's
    // applications folder), launched through the shell's launch context, as
    // a click in the dash launches it.
    bool launchApp(const QString &desktopId);
    // Startup sequences the shell still shows (a busy pointer).
    int openStartupSequences();
    // The window titled title takes the focus and comes to the top.
    void activate(const QString &title);
    // A left click at a point of the layout.
    void click(QPoint at);
    // Ctrl+A, then text, into whatever has the keyboard focus.
    void selectAllAndType(const QString &text);
    // Return or Escape.
    void press(const QString &key);
    // The desktop's dark style preference on or off, as the settings set it.
    bool setDark(bool dark) const;
    QImage screenshot();
    // What the shell said so far.
    QString log() const;

private:
    QString control(const QString &command);
    std::optional<QString> startOnSessionBus(QProcess &process, const QString &program, const QString &name,
                                             const QString &busName);
    CommandResult runOnSessionBus(const QStringList &command) const;

    const TestAccount &user;
    PrivateBus bus {PrivateBus::Type::Session, &user};
    PrivateBus systemBus {PrivateBus::Type::System, &user};
    QProcess settings;
    QProcess shell;
    QProcess portalBackend;
    QProcess portal;
    QProcess shellControl;
    QString display;
    QString xauthority;
    QString waylandDisplay;
};
