/*
 * Builds the world the client tests share: clocks, facts and port go into env, env into an
 * unlaunched controller, and a client becomes its session's transport. The helpers then start one
 * poll or action and run the event loop until the controller has handled the answer.
 */
#include "live_fixture.h"

QByteArray documentBody(const std::string &status, const std::string &pairing, const std::string &zorvaState)
{
    const DocumentLines lines = withLine(withLine(withLine(idleLines(), DocumentLine::Status, status), DocumentLine::ZorvaState, zorvaState), DocumentLine::Pairing, pairing);
    return QByteArray::fromStdString(joinLines(lines));
}

QByteArray codeDocumentBody(qint64 expiresAt)
{
    return QByteArray::fromStdString(joinLines(withLine(codeLines(21), DocumentLine::ExpiresAt, std::to_string(expiresAt))));
}

ConnectorAnswer answerOf(ConnectorClient &client, bool action)
{
    std::optional<ConnectorAnswer> answer;
    const auto keep = [&](const ConnectorAnswer &received) { answer = received; };
    if (action)
        client.post(QStringLiteral("/api/connector/stop"), {}, keep);
    else
        client.get(QStringLiteral("/api/connector/desktop"), keep);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    // After a timeout the expectation above has already failed, and the caller gets a default
    // answer instead of an exception.
    return answer.value_or(ConnectorAnswer{});
}

LiveTest::LiveTest()
{
    // The lambdas read the fixture's members at each call, so a later uptime += 2 is seen at once.
    env.uptime = [this] { return uptime; };
    env.nowMs = [this] { return nowMs; };
    env.facts = [this] { return install.facts; };
    env.port = server.port();
    controller = std::make_unique<ConnectorWindow>(env);
    controller->buildWindow();
    client = new ConnectorClient(env.port, controller.get());
    controller->session().setTransport(client);
    finishedReplies = std::make_unique<QSignalSpy>(client, &ConnectorClient::answered);
}

LiveTest::~LiveTest()
{
    // A service job still waiting on the stand-in must end before its
    // temporary bundle goes away.
    install.release();
    // The fixture's members still exist here, while those of a derived test class are already
    // destroyed.
    QThreadPool::globalInstance()->waitForDone();
}

bool LiveTest::waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

void LiveTest::pollOnce()
{
    const qsizetype before = server.requests.size();
    controller->tick();
    // Fails when no poll is due, so move uptime on before polling again. A failed ASSERT leaves
    // only this helper, not the calling test.
    ASSERT_TRUE(controller->state().requesting);
    ASSERT_TRUE(waitFor([&] { return !controller->state().requesting; }));
    ASSERT_EQ(server.requests.size(), before + 1);
}

void LiveTest::actAndWait(const QString &path, const QJsonObject &body)
{
    const qsizetype before = server.requests.size();
    controller->act(path, body);
    ASSERT_TRUE(controller->state().mutating);
    ASSERT_TRUE(waitFor([&] { return !controller->state().mutating; }));
    // A lower bound, unlike in pollOnce, so further requests beside the action are allowed.
    ASSERT_GT(server.requests.size(), before);
}

QJsonObject LiveTest::jsonBody(qsizetype request) const
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(server.requests.at(request).body).object();
}

void LiveTest::failNextStart() const
{
    install.script(QStringLiteral("print"), {1});
    install.script(QStringLiteral("bootstrap"), {5});
}
