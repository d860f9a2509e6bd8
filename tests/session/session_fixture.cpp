/*
 * Builds the answers and the session that the session tests share. The session reads its clocks
 * and install facts from the fixture's own members, sends its requests to the scripted transport,
 * and has its signals recorded in lists and counters. Service jobs run in the background, so tests
 * go through waitForService() or settle() before relying on their outcome.
 */
#include "session_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

ConnectorAnswer documentAnswer(const DocumentLines &lines)
{
    return {true, QByteArray::fromStdString(joinLines(lines)), false, false};
}

ConnectorAnswer failedAnswer(const QByteArray &body)
{
    return {false, body, false, false};
}

ConnectorAnswer succeededAnswer()
{
    return {true, {}, false, false};
}

namespace {

// Takes pointers and reads through them at each call, so a test that changes uptime, nowMs or the
// install's facts is seen at once. What they point to must outlive the session.
ConnectorEnvironment testEnvironment(double *uptime, qint64 *nowMs, TempInstall *install)
{
    ConnectorEnvironment env;
    env.uptime = [uptime] { return *uptime; };
    env.nowMs = [nowMs] { return *nowMs; };
    env.facts = [install] { return install->facts; };
    return env;
}

} // namespace

// The members handed over by address are declared before session in the class, so they exist
// before it and are destroyed after it. Keep that order.
SessionTest::SessionTest() : session(testEnvironment(&uptime, &nowMs, &install))
{
    session.setTransport(&transport);
    QObject::connect(&session, &ConnectorSession::documentShown,
                     [this](const DocumentLook &look) { documents.push_back(look); });
    QObject::connect(&session, &ConnectorSession::unavailableShown,
                     [this](const UnavailableLook &look) { unavailable.push_back(look); });
    QObject::connect(&session, &ConnectorSession::pairHintChanged, [this](const QString &hint) { hints << hint; });
    QObject::connect(&session, &ConnectorSession::countdownChanged,
                     [this](const QString &line) { countdowns << line; });
    QObject::connect(&session, &ConnectorSession::serviceStarting, [this] { ++starting; });
    QObject::connect(&session, &ConnectorSession::actionStarted, [this] { ++actionsStarted; });
    QObject::connect(&session, &ConnectorSession::codeCleared, [this] { ++codesCleared; });
}

SessionTest::~SessionTest()
{
    // A service job still running must end before its temporary bundle goes away.
    QThreadPool::globalInstance()->waitForDone();
}

bool SessionTest::waitForService()
{
    // Bounds the wait at ten seconds, so a job that hangs gives false instead of blocking the test
    // run.
    const QDeadlineTimer deadline(10'000);
    while (state().serviceBusy && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return !state().serviceBusy;
}

bool SessionTest::settle()
{
    // Released first, since a job still held could not end and the wait would run out. After that
    // an action in flight takes two rounds: its success asks for a poll, and the poll's failure
    // only schedules the next one, which ends the loop.
    install.release();
    if (!waitForService())
        return false;
    // The request in flight is always the latest; an action's answer asks for a poll.
    while (state().requesting)
        transport.answerLast(state().mutating ? succeededAnswer() : failedAnswer());
    return true;
}

void SessionTest::failStarts() const
{
    // Both settings outlast the call; a test that wants a later start to work has to script
    // bootstrap again.
    install.script(QStringLiteral("print"), {1});
    install.script(QStringLiteral("bootstrap"), {5});
}
