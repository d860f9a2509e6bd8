#pragma once

#include "connector_environment.h"
#include "connector_session.h"
#include "connector_views.h"
#include "desktop_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QDBusConnection;
class QMenu;
class QTimer;
class QWidget;
struct ControlsLook;

// The window: shows what the connector session tells it and hands the user's
// clicks and edits to it. Owns the window and its views, the timer, the
// application menu, the name field's focus tracking and the appearance;
// everything runs on the main thread.
//
// The controls live in `views` because several share their names with actions
// (`views.connect` is the button, `connect()` its action).
class ConnectorWindow : public QObject {
    Q_OBJECT

public:
    explicit ConnectorWindow(ConnectorEnvironment environment = ConnectorEnvironment::system(),
                             QObject *parent = nullptr);
    ~ConnectorWindow() override;

    // The connector's state and its rules, below the window.
    ConnectorSession &session() { return connector; }
    const ConnectorState &state() const { return connector.state(); }
    // The top-level window and its views, once buildWindow made them.
    QWidget *topLevel() const { return window.get(); }
    const ConnectorViews &controls() const { return views; }
    // The application's menu, given by windowed mode before launching.
    // Without a global menu bar it is shown in a bar above the window's content.
    void setApplicationMenu(QMenu *menu) { applicationMenu = menu; }

    // Builds the window and every view in it, stored in `window` and `views`
    // (connector_window.cpp); the first step of launching.
    void buildWindow();

    // Lifecycle (lifecycle.cpp).
    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    void applicationWillTerminate();
    void windowDidDeminiaturize();
    // Gives the application the desktop's light or dark appearance as the
    // portal on bus says it, now and whenever it changes (appearance.cpp).
    void followDesktopAppearance(const QDBusConnection &bus);

    // Connection controls (controls.cpp).
    void controlTextDidChange();
    void focusChanged(QWidget *old, QWidget *now);
    void namePressed();
    bool nameFocusedByTheUser() const { return nameFocusedByUser; }
    QString selectedProvider() const;
    void updateConnectionControls();
    void showControls(const ControlsLook &look);
    void refocusAfterAction();
    void providerChanged();

    // Service start and stop (service_control.cpp).
    void bootService();
    void stopService();

    // Presentation (presentation.cpp).
    void clearCode();
    void renderUnavailable();
    void updateExpiry();
    void renderState(const DesktopState &state);
    // Apply what the session derived to the views.
    void showDocument(const DocumentLook &look);
    void showUnavailable(const UnavailableLook &look);

    // Poll cycle (poll_cycle.cpp).
    void request(const QString &path, const std::optional<QJsonObject> &body);
    void tick();

    // User actions (actions.cpp).
    void act(const QString &path, const QJsonObject &body);
    void connect();
    void downloadUpdate();
    void disconnect();
    void retry();
    void resetPairing();
    void openBrowser();

protected:
    // Window events that the controller answers as the window's delegate.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showStarting();
    void blockForAction();
    void hideCode();

    ConnectorSession connector;
    std::unique_ptr<QWidget> window;
    ConnectorViews views;
    QTimer *timer = nullptr;
    QMenu *applicationMenu = nullptr;
    // The user put focus into the name field (click, Tab) and it is still there.
    bool nameFocusedByUser = false;
    // An action took the keyboard focus from the control it was on by
    // disabling it; the control that does the next thing gets it back.
    bool focusLostToAction = false;
    // Where the focus was when an action began, and where Qt put it when
    // the action disabled that control.
    QPointer<QWidget> focusBeforeAction;
    QPointer<QWidget> focusAfterDisabling;
};
