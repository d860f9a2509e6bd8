#include "live_fixture.h"

namespace {

const QString kUnavailable = QStringLiteral("●  服务不可用");
const QString kStarting = QStringLiteral("●  正在启动");

ScriptedReply ok(const QByteArray &body) { return {200, body, {}, ScriptedReply::Framing::Length, false}; }

ScriptedReply held(ScriptedReply reply)
{
    reply.held = true;
    return reply;
}

// A valid document grown to size bytes through its computer-name line.
QByteArray paddedDocument(qsizetype size)
{
    QByteArray body = documentBody();
    const qsizetype nameLine = body.indexOf('\n', body.indexOf('\n') + 1) + 1;
    body.insert(nameLine, QByteArray(size - body.size(), 'n'));
    return body;
}

} // namespace

TEST_F(LiveTest, ValidDocumentIsShownAndThePollRepeatsTwoSecondsLater)
{
    server.setStandingReply(ok(documentBody()));
    pollOnce();
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].path, "/api/connector/desktop");
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));
    EXPECT_EQ(w().lastStatus, QStringLiteral("idle"));
    EXPECT_EQ(w().nextPoll, 1002.0);

    uptime = 1001.9;
    w().tick();
    EXPECT_FALSE(w().requesting);
    uptime = 1002.0;
    w().tick();
    EXPECT_TRUE(w().requesting);
    ASSERT_TRUE(waitForRequests(2));
}

// Every way a poll can fail leads to the same place once the startup window is closed.
TEST_F(LiveTest, EveryKindOfFailedPollShowsTheServiceUnavailable)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
    };
    const Case cases[] = {
        {"201", {201, documentBody(), {}, ScriptedReply::Framing::Length, false}},
        {"204", {204, {}, {}, ScriptedReply::Framing::Length, false}},
        {"302", {302, documentBody(), {{"Location", "/api/connector/desktop/moved"}}, ScriptedReply::Framing::Length, false}},
        {"500", {500, documentBody(), {}, ScriptedReply::Framing::Length, false}},
        {"empty body", ok({})},
        {"refused document", ok(documentBody("asleep"))},
        {"NUL in the body", ok(documentBody().replace("工作室", QByteArray("\0\0", 2)))},
        {"36001 bytes", ok(paddedDocument(36001))},
    };
    for (const Case &failure : cases) {
        SCOPED_TRACE(failure.name);
        server.answer(ok(documentBody()));
        pollOnce();
        ASSERT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));

        uptime += 2;
        server.answer(failure.reply);
        pollOnce();
        EXPECT_EQ(views().badge->fullText(), kUnavailable);
        EXPECT_EQ(views().notice->fullText(), QStringLiteral("请检查 8093 端口或连接器日志，然后重试。"));
        EXPECT_FALSE(w().lastStatus.has_value());
        EXPECT_EQ(w().nextPoll, uptime + 2.0);
        uptime += 2;
    }
    // Nothing ever followed the redirect: every request went to the poll path.
    for (const ReceivedRequest &request : std::as_const(server.requests))
        EXPECT_EQ(request.path, "/api/connector/desktop");
}

TEST_F(LiveTest, DocumentOfExactlyTheLimitIsShown)
{
    const QByteArray body = paddedDocument(36000);
    ASSERT_EQ(body.size(), 36000);
    server.answer(ok(body));
    pollOnce();
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));
}

TEST_F(LiveTest, ConnectionRefusedIsAFailedPoll)
{
    server.stopListening();
    w().tick();
    ASSERT_TRUE(waitFor([&] { return !w().requesting; }));
    EXPECT_EQ(views().badge->fullText(), kUnavailable);
    EXPECT_EQ(w().nextPoll, 1002.0);
}

// While the service is coming up, failures are quiet and retried at the next
// tick; from the deadline itself on they show.
TEST_F(LiveTest, StartupWindowHidesFailuresUntilItsDeadline)
{
    struct Case {
        double now;
        bool shown;
        double next;
    };
    const Case cases[] = {
        {1000.0, false, 1000.15},
        {1009.9, false, 1010.05},
        {1010.0, true, 1012.0},
        {1011.0, true, 1013.0},
    };
    server.setStandingReply({503, {}, {}, ScriptedReply::Framing::Length, false});
    for (const Case &at : cases) {
        SCOPED_TRACE(at.now);
        w().renderUnavailable();
        views().badge->setFullText(kStarting);
        w().startupDeadline = 1010.0;
        w().nextPoll = 0;
        uptime = at.now;
        pollOnce();
        EXPECT_EQ(views().badge->fullText(), at.shown ? kUnavailable : kStarting);
        EXPECT_DOUBLE_EQ(w().nextPoll, at.next);
        EXPECT_EQ(w().startupDeadline, 1010.0);
    }
}

TEST_F(LiveTest, FirstValidDocumentClosesTheStartupWindow)
{
    w().startupDeadline = 1010.0;
    server.answer(ok(documentBody()));
    pollOnce();
    EXPECT_EQ(w().startupDeadline, 0.0);

    uptime = 1002.0;
    server.answer({500, {}, {}, ScriptedReply::Framing::Length, false});
    pollOnce();
    EXPECT_EQ(views().badge->fullText(), kUnavailable);
    EXPECT_EQ(w().nextPoll, 1004.0);
}

// Each supersession: an action, a service start, a service stop. The old poll's
// answer, a valid document, must change nothing when it finally arrives.
TEST_F(LiveTest, PollAnswerAfterAnActionIsDroppedAndTheActionCounts)
{
    server.answer(held(ok(documentBody("online"))));
    w().tick();
    ASSERT_TRUE(waitForRequests(1));
    server.answer(held(ok({})));
    w().act(QStringLiteral("/api/connector/stop"), {});
    ASSERT_TRUE(waitForRequests(2));
    const quint64 generation = w().requestGeneration;

    server.release();
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_TRUE(w().requesting);
    EXPECT_TRUE(w().mutating);
    EXPECT_EQ(views().badge->fullText(), kStarting);
    EXPECT_FALSE(w().lastStatus.has_value());
    EXPECT_EQ(w().nextPoll, 0.0);

    server.setStandingReply(ok(documentBody("idle")));
    server.release();
    ASSERT_TRUE(waitFor([&] { return !w().mutating; }));
    // The action's answer asks for a poll at once.
    EXPECT_TRUE(w().requesting);
    EXPECT_EQ(w().requestGeneration, generation + 1);
    ASSERT_TRUE(waitFor([&] { return !w().requesting; }));
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));
    EXPECT_EQ(server.requests[2].path, "/api/connector/desktop");
}

TEST_F(LiveTest, PollAnswerAfterAServiceStartOrStopIsDropped)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "start");
        const qsizetype sent = server.requests.size();
        const qsizetype finished = finishedReplies->size();
        install.hold();
        server.answer(held(ok(documentBody("online"))));
        w().nextPoll = 0;
        w().tick();
        ASSERT_TRUE(waitForRequests(sent + 1));
        if (stop)
            w().stopService();
        else
            w().bootService();
        const QString badge = views().badge->fullText();
        ASSERT_FALSE(w().requesting);

        server.release();
        ASSERT_TRUE(waitForAnswers(finished + 1));
        EXPECT_FALSE(w().requesting);
        EXPECT_EQ(views().badge->fullText(), badge);
        EXPECT_FALSE(w().lastStatus.has_value());

        install.release();
        ASSERT_TRUE(waitFor([&] { return !w().serviceBusy; }));
        // Whatever the finished start polls for is no part of this case.
        server.setStandingReply({503, {}, {}, ScriptedReply::Framing::Length, false});
        ASSERT_TRUE(waitFor([&] { return !w().requesting; }));
    }
}

TEST_F(LiveTest, NoPollWhileMinimizedAndOneAtOnceWhenRestored)
{
    server.setStandingReply(ok(documentBody()));
    w().window->show();
    w().window->showMinimized();
    ASSERT_TRUE(w().window->isMinimized());
    w().tick();
    EXPECT_FALSE(w().requesting);

    w().nextPoll = uptime + 1.5;
    w().window->showNormal();
    w().windowDidDeminiaturize();
    EXPECT_TRUE(w().requesting);
    ASSERT_TRUE(waitFor([&] { return !w().requesting; }));
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(LiveTest, ExpiredCodePollsInTheSameTick)
{
    server.answer(ok(codeDocumentBody(nowMs + 5000)));
    pollOnce();
    ASSERT_TRUE(w().code.has_value());
    ASSERT_EQ(w().nextPoll, 1002.0);

    nowMs += 5000;
    uptime = 1000.5;
    w().tick();
    EXPECT_FALSE(w().code.has_value());
    EXPECT_EQ(views().pairHint->fullText(), QStringLiteral("二维码已过期，正在更新…"));
    EXPECT_TRUE(w().requesting);
}

// Polls pause, the pairing countdown does not: a code shown before the pause
// still runs down and expires.
TEST_F(LiveTest, NoPollWhileTheServiceIsBusyStoppedOrFailed)
{
    struct Case {
        const char *name;
        std::function<void(ConnectorWindow &)> set;
    };
    const Case cases[] = {
        {"busy", [](ConnectorWindow &c) { c.serviceBusy = true; }},
        {"stopped", [](ConnectorWindow &c) { c.serviceStopped = true; }},
        {"failed", [](ConnectorWindow &c) { c.serviceError = QString(); }},
        {"in flight", [](ConnectorWindow &c) { c.requesting = true; }},
    };
    for (const Case &suspended : cases) {
        SCOPED_TRACE(suspended.name);
        ConnectorWindow &c = w();
        c.serviceBusy = c.serviceStopped = c.requesting = false;
        c.serviceError.reset();
        server.answer(ok(codeDocumentBody(nowMs + 61000)));
        uptime += 2;
        pollOnce();
        ASSERT_TRUE(c.code.has_value());
        const qsizetype sent = server.requests.size();

        suspended.set(c);
        const quint64 generation = c.requestGeneration;
        uptime += 2;
        nowMs += 1000;
        c.tick();
        EXPECT_EQ(views().pairDetail->fullText(), QStringLiteral("配对码 %1  ·  剩余 1:00").arg(kTestCode));
        nowMs += 60000;
        c.tick();
        EXPECT_FALSE(c.code.has_value());
        EXPECT_EQ(c.requestGeneration, generation);
        EXPECT_EQ(server.requests.size(), sent);
    }
}
