#pragma once

#include "test_account.h"
#include "private_bus.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// A window as KWin's task bar sees it.
struct KWinWindow {
    bool active = false;
    QRect frame;  // with KWin's decoration, in logical pixels
};

// KWin of the user's, on a virtual output of 1280 × 800 with Xwayland, its
// session bus with the KDE desktop portal, and what a person does on it,
// through KWin's own interfaces for privileged clients: fake input, window
// management, activation tokens (our kwin-input) and screenshots (our
// kwin-screenshot), each granted by a desktop file of the user's.
class KWinSession {
public:
    explicit KWinSession(const TestAccount &user) : user(user) {}
    ~KWinSession();
    KWinSession(const KWinSession &) = delete;
    KWinSession &operator=(const KWinSession &) = delete;

    // Why a session cannot run here (a program missing), or nothing.
    static std::optional<QString> missingTool();

    // Starts KWin, the portal and the input; a description of the problem on failure.
    std::optional<QString> start();
    // What a program needs in its environment to be a client of this session.
    QStringList clientEnvironment() const;

    std::optional<KWinWindow> findWindow(const QString &title);
    // Windows titled title move to the top left corner, open or opening, as
    // a window rule of the user's forces them (once KWin has read it again).
    bool placeInTopLeftCorner(const QString &title) const;
    // The window titled title takes the focus, as from the task bar.
    void activate(const QString &title);
    // A left click at a point of the layout.
    void click(QPoint at);
    // Ctrl+A, then text, into whatever has the keyboard focus.
    void selectAllAndType(const QString &text);
    // Return or Escape.
    void press(const QString &key);
    // A new activation token, as the launcher asks for one; empty on failure.
    QString activationToken();
    // The desktop's colours dark or light, as the colour settings write them.
    bool setDark(bool dark) const;
    QImage screenshot() const;
    // What KWin said so far.
    QString log() const;

private:
    QString input(const QString &command);
    std::optional<QString> startHelper(QProcess &process, const QString &program, const QString &name);

    const TestAccount &user;
    PrivateBus bus {PrivateBus::Type::Session, &user};
    QProcess kwin;
    QProcess kwinInput;
    QProcess portalBackend;
    QProcess portal;
    QString screenshotProgram;
};
