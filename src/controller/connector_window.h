#pragma once

#include "connector_environment.h"
#include "connector_views.h"
#include "desktop_state.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ConnectorClient;
class QDBusConnection;
struct ConnectorAnswer;
class QMenu;
class QTimer;
class QWidget;

// The one controller: owns the window, the connector session, the timer and
// all state the window shows. Everything runs on the main thread.
//
// Properties keep the names the rest of the program uses for them. The
// controls live in `views` because several share their names with actions
// (`views.connect` is the button, `connect()` its action).
class ConnectorWindow : public QObject {
    Q_OBJECT

public:
    explicit ConnectorWindow(ConnectorEnvironment environment = ConnectorEnvironment::system(),
                             QObject *parent = nullptr);
    ~ConnectorWindow() override;

    // Object references, made once by applicationDidFinishLaunching.
    std::unique_ptr<QWidget> window;
    ConnectorClient *session = nullptr;
    QTimer *timer = nullptr;
    ConnectorViews views;
    // The application's menu, made by windowed mode before launching. Without
    // a global menu bar it is shown in a bar above the window's content.
    QMenu *applicationMenu = nullptr;

    // Texts: none differs from the empty text.
    std::optional<QString> code;
    std::optional<QString> actionError;
    std::optional<QString> serviceError;
    std::optional<QUrl> updateURL;
    std::optional<QString> savedProvider;
    std::optional<QString> lastStatus;

    // Numbers.
    qint64 expiresAt = 0;
    double nextPoll = 0;
    double startupDeadline = 0;
    quint64 requestGeneration = 0;

    // Flags.
    bool serviceBusy = false;
    bool serviceStopped = false;
    bool requesting = false;
    bool mutating = false;
    bool nameEdited = false;
    // The user put focus into the name field (click, Tab) and it is still there.
    bool nameFocusedByUser = false;
    bool paired = false;
    bool providerEdited = false;
    bool zorvaReady = false;
    bool zorvaChecking = false;
    // The last poll was refused: the service on the port is another account's.
    bool servedByOtherAccount = false;
    // An action took the keyboard focus from the control it was on by
    // disabling it; the control that does the next thing gets it back.
    bool focusLostToAction = false;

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
    QString selectedProvider() const;
    void updateConnectionControls();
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
    void handleAnswer(const QString &path, quint64 generation, bool action, const ConnectorAnswer &answer);
    void startFinished(const std::optional<QString> &failure);
    void stopFinished(const std::optional<QString> &failure);

    ConnectorEnvironment env;
    // Where the focus was when an action began, and where Qt put it when
    // the action disabled that control.
    QPointer<QWidget> focusBeforeAction;
    QPointer<QWidget> focusAfterDisabling;
    // Where a poll body is copied and parsed in place.
    DesktopBuffer desktopBuffer{};
};
