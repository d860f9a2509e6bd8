#pragma once

#include "connector_environment.h"
#include "connector_state.h"
#include "desktop_state.h"
#include "presentation_texts.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ConnectorTransport;
struct ConnectorAnswer;

// What a document shows, as renderState derives it.
struct DocumentLook {
    BadgeLook badge;
    // The provider to select; none while the user's own pick stands.
    std::optional<QString> provider;
    // The computer name to show; none once the user typed one.
    std::optional<QString> deviceName;
    bool nameEnabled = false;
    QString zorva;
    QString notice;
    QString projects;
    // Empty unless an update is offered.
    QString updateNotice;
    bool updateOffered = false;
    bool resetShown = false;
    QString resetTitle;
    // The code, when one is shown; otherwise the hint in its place.
    bool codeShown = false;
    int qrSize = 0;
    QByteArray qrModules;
    QString qrDescription;
    QString countdown;
    QString pairHint;
};

// What the unavailable or stopped service shows.
struct UnavailableLook {
    UnavailableTexts texts;
    QString notice;
    // Starting the service is offered once nothing else is under way.
    bool retryOffered = false;
};

// The connector as this program sees it: its state and every rule that moves
// it. Polls and actions go out through a transport, service start and stop
// run off the main thread, time and facts come from the environment. What
// the state shows is told through the signals; nothing here draws.
class ConnectorSession : public QObject {
    Q_OBJECT

public:
    explicit ConnectorSession(ConnectorEnvironment environment, QObject *parent = nullptr);

    const ConnectorState &state() const { return current; }
    const ConnectorEnvironment &environment() const { return env; }

    // Where requests go; nothing is asked before one is set.
    void setTransport(ConnectorTransport *transport);
    ConnectorTransport *transport() const { return link; }
    // While this holds, ticks poll nothing (the window is minimised); the
    // pairing countdown goes on.
    void setPollsPaused(std::function<bool()> paused);

    // The poll cycle (session_poll.cpp).
    void tick();
    void pollNow();
    void request(const QString &path, const std::optional<QJsonObject> &body);
    void cancelRequests();

    // Service start and stop (session_service.cpp).
    void bootService();
    void stopService();
    void startFinished(const std::optional<QString> &failure);
    void stopFinished(const std::optional<QString> &failure);

    // The user's actions (session_actions.cpp).
    void act(const QString &path, const QJsonObject &body);
    void connect(const QString &deviceName, const QString &provider);
    void disconnect();
    void retry();
    void resetPairing();
    void editName();
    void pickProvider(const QString &provider);

    // What the state shows (session_presentation.cpp).
    void showDocument(const DesktopState &document);
    void showUnavailable();
    void updateExpiry();
    void clearCode();

signals:
    void documentShown(const DocumentLook &look);
    void unavailableShown(const UnavailableLook &look);
    // The controls' look may have changed: controlsLook(state()) says how.
    void controlsChanged();
    void serviceStarting();
    void serviceStopping();
    // An action begins; its controls are blocked until the next document.
    void actionStarted();
    void codeCleared();
    void pairHintChanged(const QString &hint);
    void countdownChanged(const QString &line);

private:
    void handleAnswer(const QString &path, quint64 generation, bool action, const ConnectorAnswer &answer);
    void dropCode();
    QString countdownLine() const;

    ConnectorEnvironment env;
    ConnectorState current;
    ConnectorTransport *link = nullptr;
    std::function<bool()> pollsPaused;
    // Where a poll body is copied and parsed in place.
    DesktopBuffer desktopBuffer{};
};
