#pragma once

#include "connector_session.h"
#include "document_builder.h"
#include "qt_print.h"
#include "scripted_transport.h"
#include "temp_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A poll answer carrying these document lines.
ConnectorAnswer documentAnswer(const DocumentLines &lines);
// An answer that is not a document: a failed request, or an action's answer.
ConnectorAnswer failedAnswer(const QByteArray &body = {});
ConnectorAnswer succeededAnswer();

// A session whose requests go to a scripted transport and whose service
// manager is the scripted stand-in of a temporary install. Time moves only
// when the test moves uptime and nowMs. What the session shows is recorded.
class SessionTest : public ::testing::Test {
protected:
    SessionTest();
    ~SessionTest() override;

    const ConnectorState &state() const { return session.state(); }
    // Runs the event loop until the service start or stop has finished.
    bool waitForService();
    // Lets a held service job finish and answers every request in flight.
    bool settle();
    // A start that fails: the agent is not loaded and will not load.
    void failStarts() const;

    TempInstall install;
    double uptime = 1000;
    qint64 nowMs = 1'767'225'600'000;
    ScriptedTransport transport;
    ConnectorSession session;

    std::vector<DocumentLook> documents;
    std::vector<UnavailableLook> unavailable;
    QStringList hints;
    QStringList countdowns;
    int starting = 0;
    int actionsStarted = 0;
    int codesCleared = 0;
};
