#include "live_fixture.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QScopeGuard>

#include <algorithm>

namespace {

ScriptedReply reply(int status, const QByteArray &body,
                    ScriptedReply::Framing framing = ScriptedReply::Framing::Length)
{
    return {status, body, {}, framing, false};
}

// What HTTP/1.1 asks of every request to the server, sorted by name.
QList<QPair<QByteArray, QByteArray>> httpHeaders(const ScriptedServer &server)
{
    return {{"accept-encoding", "gzip, deflate"},
            {"connection", "close"},
            {"host", "127.0.0.1:" + QByteArray::number(server.port())}};
}

QList<QPair<QByteArray, QByteArray>> sortedHeaders(const ReceivedRequest &request)
{
    QList<QPair<QByteArray, QByteArray>> headers = request.headers;
    std::sort(headers.begin(), headers.end());
    return headers;
}

} // namespace

TEST_F(LiveTest, PollCarriesOnlyWhatHttpAsksAndActionsCarryCompactJson)
{
    ScriptedReply withCookie = reply(200, documentBody());
    withCookie.headers = {{"Set-Cookie", "sid=abc123; Path=/"}};
    server.answer(withCookie);
    server.setStandingReply(reply(200, documentBody()));
    pollOnce();

    views().deviceName->setText(QStringLiteral("书房的电脑"));
    w().connect();
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting && server.requests.size() == 3; }));

    const QList<QPair<QByteArray, QByteArray>> http = httpHeaders(server);

    // The poll carries exactly what HTTP/1.1 asks for, nothing of ours.
    const ReceivedRequest &poll = server.requests[0];
    EXPECT_EQ(poll.method, "GET");
    EXPECT_EQ(poll.path, "/api/connector/desktop");
    EXPECT_EQ(sortedHeaders(poll), http);
    EXPECT_TRUE(poll.body.isEmpty());

    // An action adds its origin and its JSON body's type and length, nothing else.
    const ReceivedRequest &start = server.requests[1];
    EXPECT_EQ(start.method, "POST");
    EXPECT_EQ(start.path, "/api/connector/start");
    QList<QPair<QByteArray, QByteArray>> actionHeaders = http;
    actionHeaders += {{"content-length", QByteArray::number(start.body.size())},
                      {"content-type", "application/json"},
                      {"origin", "http://127.0.0.1:" + QByteArray::number(server.port())}};
    std::sort(actionHeaders.begin(), actionHeaders.end());
    EXPECT_EQ(sortedHeaders(start), actionHeaders);
    const QJsonDocument sent = QJsonDocument::fromJson(start.body);
    EXPECT_EQ(start.body, sent.toJson(QJsonDocument::Compact));
    EXPECT_EQ(sent.object(), (QJsonObject{{"deviceName", QStringLiteral("书房的电脑")}, {"relayProvider", "marrowfin"}}));

    // The poll after the cookie was offered sends none back.
    EXPECT_EQ(server.requests[2].method, "GET");
    EXPECT_EQ(sortedHeaders(server.requests[2]), http);
}

// The connector is on this computer: no proxy may ever see its traffic, not
// one from the environment, the system's settings or the application's own.
TEST_F(LiveTest, ProxySettingsOfTheEnvironmentAreIgnored)
{
    ScriptedServer proxy;
    proxy.setStandingReply(reply(200, documentBody("error")));
    const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    const char *variables[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    for (const char *name : variables)
        qputenv(name, proxyUrl);
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    const auto restore = qScopeGuard([&] {
        for (const char *name : variables)
            qunsetenv(name);
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    });

    server.setStandingReply(reply(200, documentBody()));
    pollOnce();
    actAndWait(QStringLiteral("/api/connector/desktop/detect"));
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    EXPECT_TRUE(proxy.requests.isEmpty());
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));
}

TEST_F(LiveTest, BodiesAreTakenUpToTheirLimitsOnly)
{
    struct Case {
        const char *name;
        bool action;
        ScriptedReply reply;
        bool succeeded;
        qsizetype bodySize;  // -1: over the limit
    };
    const Case cases[] = {
        {"poll of 36000", false, reply(200, QByteArray(36000, 'd')), true, 36000},
        {"poll of 36001", false, reply(200, QByteArray(36001, 'd')), true, -1},
        {"chunked poll of 36001", false, reply(200, QByteArray(36001, 'd'), ScriptedReply::Framing::Chunked), true, -1},
        {"failed poll", false, reply(500, "{}"), false, 0},
        {"error reply of 8191", true, reply(500, QByteArray(8191, 'e')), false, 8191},
        {"error reply of 8192", true, reply(500, QByteArray(8192, 'e')), false, -1},
        {"chunked error reply of 8192", true, reply(409, QByteArray(8192, 'e'), ScriptedReply::Framing::Chunked), false, -1},
        {"200 action", true, reply(200, QByteArray(100000, 'a')), true, 0},
        {"200 action cut short", true, reply(200, "{}", ScriptedReply::Framing::CutShort), false, 0},
        {"error reply cut short", true, reply(500, "{\"error\":\"x\"}", ScriptedReply::Framing::CutShort), false, 0},
        {"poll cut short", false, reply(200, documentBody(), ScriptedReply::Framing::CutShort), false, 0},
    };
    ConnectorClient client(server.port());
    for (const Case &limit : cases) {
        SCOPED_TRACE(limit.name);
        server.answer(limit.reply);
        const ConnectorAnswer answer = answerOf(client, limit.action);
        EXPECT_EQ(answer.succeeded, limit.succeeded);
        EXPECT_EQ(answer.overLimit, limit.bodySize < 0);
        EXPECT_EQ(answer.body.size(), std::max<qsizetype>(limit.bodySize, 0));
    }
}

// A service that sends far too much is cut off: the client closes the
// connection long before the server is done, and the answer counts as the
// refused document or the failed action it is.
TEST_F(LiveTest, OversizedBodiesAreCutOffNotBuffered)
{
    const qsizetype huge = 2 * 1024 * 1024;
    struct Case {
        const char *name;
        ScriptedReply reply;
    };
    const Case polls[] = {
        {"announced 2 MB", reply(200, QByteArray(huge, 'd'))},
        {"chunked 2 MB", reply(200, QByteArray(huge, 'd'), ScriptedReply::Framing::Chunked)},
    };
    for (const Case &poll : polls) {
        SCOPED_TRACE(poll.name);
        const qsizetype index = server.requests.size();
        server.answer(poll.reply);
        uptime += 2;
        pollOnce();
        EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  服务不可用"));
        ASSERT_TRUE(waitFor([&] { return server.deliveries[index].peerClosed; }));
        EXPECT_FALSE(server.deliveries[index].complete);
        EXPECT_LT(server.deliveries[index].bodyBytesSent, huge / 4);
    }

    const qsizetype action = server.requests.size();
    server.answer(reply(500, "{\"error\":\"never ends\"}", ScriptedReply::Framing::Endless));
    server.setStandingReply(reply(503, {}));
    actAndWait(QStringLiteral("/api/connector/stop"));
    EXPECT_EQ(w().state().actionError, QStringLiteral("连接器未能完成操作，请稍后重试。"));
    ASSERT_TRUE(waitFor([&] { return server.deliveries[action].peerClosed; }));
    EXPECT_LT(server.deliveries[action].bodyBytesSent, huge / 4);
}
