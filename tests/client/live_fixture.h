#pragma once

#include "connector_client.h"
#include "connector_label.h"
#include "connector_window.h"
#include "document_builder.h"
#include "scripted_server.h"
#include "temp_install.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The builder's document without a code, with the lines the tests vary.
QByteArray documentBody(const std::string &status = "idle", const std::string &pairing = "",
                        const std::string &zorvaState = "ready");

// The builder's online document offering its code with a 21 × 21 matrix.
QByteArray codeDocumentBody(qint64 expiresAt);

// Sends one request straight through a client, an action (POST) or the
// poll, and waits up to 10 s for its answer.
ConnectorAnswer answerOf(ConnectorClient &client, bool action);

// A built controller talking to a scripted server on a loopback port, in a
// temporary home and bundle whose service manager is the scripted stand-in.
// Time moves only when the test moves uptime and nowMs; ticks come only from
// the test.
class LiveTest : public ::testing::Test {
protected:
    LiveTest();
    ~LiveTest() override;

    ConnectorWindow &w() { return *controller; }
    const ConnectorViews &views() const { return controller->controls(); }

    // Waits, with the event loop running, until condition holds or 10 s passed.
    static bool waitFor(const std::function<bool()> &condition);
    bool waitForRequests(qsizetype count) { return waitFor([&] { return server.requests.size() >= count; }); }
    // Waits until the client has finished count replies in all, current or stale.
    bool waitForAnswers(qsizetype count) { return waitFor([&] { return finishedReplies->size() >= count; }); }
    // One tick, then waits until its poll has been answered.
    void pollOnce();
    // Starts an action through act and waits until its answer was handled.
    void actAndWait(const QString &path, const QJsonObject &body = {});
    QJsonObject jsonBody(qsizetype request) const;
    // Starts find the agent not loaded and fail to load it, until the test
    // scripts bootstrap to succeed again.
    void failNextStart() const;

    ScriptedServer server;
    TempInstall install;
    double uptime = 1000;
    qint64 nowMs = 1'767'225'600'000;
    // The test's clocks and facts, and the server's port.
    ConnectorEnvironment env;
    std::unique_ptr<ConnectorWindow> controller;
    // The session's transport, owned by the controller.
    ConnectorClient *client = nullptr;
    // Every request the session finished, whether its answer was used,
    // dropped as stale or cut short.
    std::unique_ptr<QSignalSpy> finishedReplies;
};
