#pragma once

#include "test_account.h"
#include "private_bus.h"

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// A headless sway of the user's, one output of 1280 × 800 logical pixels, with
// a session bus (which activates no services), and what a person does on it: a virtual pointer (our wayland-input), a virtual
// keyboard (wtype), screenshots (grim) and the window tree (swaymsg).
class SwaySession {
public:
    explicit SwaySession(const TestAccount &user) : user(user) {}
    ~SwaySession();
    SwaySession(const SwaySession &) = delete;
    SwaySession &operator=(const SwaySession &) = delete;

    // Why a session cannot run here (a tool missing), or nothing.
    static std::optional<QString> missingTool();

    // Starts sway and the virtual pointer; a description of the problem on failure.
    std::optional<QString> start();
    // What a program needs in its environment to be a client of this session,
    // as NAME=value.
    QStringList clientEnvironment() const;

    // Starts program as the user's client of this session, its standard
    // input and output open to the test.
    void startClient(QProcess &process, const QString &program) const;

    // swaymsg with args; its standard output.
    QString swaymsg(const QStringList &args) const;
    // The output's scale, with the logical layout kept at 1280 × 800.
    void setScale(double scale) const;
    // The mapped window titled exactly title, as the tree describes it.
    std::optional<QJsonObject> findWindow(const QString &title) const;
    static QRect rect(const QJsonObject &node, const char *key);

    // A left click at a point of the layout, in logical pixels.
    void click(QPoint at);
    // Ctrl+A, then text, on a virtual keyboard, into whatever has the keyboard focus.
    void selectAllAndType(const QString &text) const;
    // One key by its XKB name (Return, Escape), on the virtual keyboard.
    void press(const QString &key) const;
    // A new activation token, as a launcher asks for one; empty on failure.
    QString activationToken();
    // The whole output, at its scale; null on failure.
    QImage screenshot() const;
    // What sway said so far.
    QString log() const;

private:
    CommandResult runAsUser(const QStringList &command) const;
    QString input(const QString &command);

    const TestAccount &user;
    PrivateBus bus {PrivateBus::Type::Session, &user};
    QProcess sway;
    QProcess pointer;
    QString waylandDisplay;
    QString ipcSocket;
};
