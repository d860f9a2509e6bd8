/*
 * Checks when the window polls its connector service, what each kind of answer does to the
 * display, and which answers it must ignore. A test queues replies on a scripted local server,
 * moves the fake clocks by hand and calls tick() or pollOnce(), then compares the window's state
 * and texts. Replies are used up in request order, so a reply has to be queued before the request
 * that needs it. The uptime clock starts at 1000 seconds and sets the poll times, while nowMs is a
 * separate clock in milliseconds against which pairing codes expire.
 */
#include "live_fixture.h"

namespace {

const QString kUnavailable = QStringLiteral("●  服务不可用");
const QString kStarting = QStringLiteral("●  正在启动");

ScriptedReply ok(const QByteArray &body) { return {200, body, {}, ScriptedReply::Framing::Length, false}; }

// Takes the reply by value, so only the copy is marked. The server answers such a request on
// release(), which keeps the window's request in flight for as long as a test needs.
ScriptedReply held(ScriptedReply reply)
{
    reply.held = true;
    return reply;
}

// A valid document grown to size bytes through its computer-name line.
QByteArray paddedDocument(qsizetype size)
{
    QByteArray body = documentBody();
    // Finds the offset just past the second line break, where the third line starts. Filling in
    // there lengthens that line without adding one. The size asked for must not be below that of
    // the plain document.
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
    EXPECT_EQ(w().state().lastStatus, QStringLiteral("idle"));
    EXPECT_EQ(w().state().nextPoll, 1002.0);

    // Just short of the due time nothing is sent; at exactly 1002.0 the poll goes out, so the due
    // time itself counts as due.
    uptime = 1001.9;
    w().tick();
    EXPECT_FALSE(w().state().requesting);
    uptime = 1002.0;
    w().tick();
    EXPECT_TRUE(w().state().requesting);
    ASSERT_TRUE(waitForRequests(2));
}

// Every way a poll can fail leads to the same place once the startup window is closed.
TEST_F(LiveTest, EveryKindOfFailedPollShowsTheServiceUnavailable)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
    };
    // The cases for 201, 302 and 500 carry a valid document, so it is the status alone that makes
    // them fail. The NUL case passes an explicit length of 2, because a plain literal would end at
    // its first zero byte. 36001 bytes is one more than the size that is still shown.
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
        // A good poll opens each round. Without it the badge left by the previous failure would
        // already satisfy the check below, and lastStatus would have nothing to lose.
        server.answer(ok(documentBody()));
        pollOnce();
        ASSERT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));

        uptime += 2;
        server.answer(failure.reply);
        pollOnce();
        EXPECT_EQ(views().badge->fullText(), kUnavailable);
        EXPECT_EQ(views().notice->fullText(), QStringLiteral("请检查 8093 端口或连接器日志，然后重试。"));
        EXPECT_FALSE(w().state().lastStatus.has_value());
        EXPECT_EQ(w().state().nextPoll, uptime + 2.0);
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
    // No connection is accepted from here on, so no request is recorded either. The wait is
    // therefore on the requesting flag and not on a request count.
    server.stopListening();
    w().tick();
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    EXPECT_EQ(views().badge->fullText(), kUnavailable);
    EXPECT_EQ(w().state().nextPoll, 1002.0);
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
    // Inside the window the retry is due 0.15 seconds later, so a failure at 1009.9 gives 1010.05.
    // From 1010.0 on the usual two seconds apply, which gives 1012.0.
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
        // The starting text is put in by hand: a quiet failure leaves it standing, a shown one
        // replaces it.
        views().badge->setFullText(kStarting);
        // A start that finishes at 1000 opens the window until 1010 and polls at once.
        uptime = 1000.0;
        w().session().startFinished(std::nullopt);
        ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
        // At 1000 the poll sent by the finished start is itself the one under test. The later
        // cases need a second poll at their own time.
        if (at.now != uptime) {
            uptime = at.now;
            pollOnce();
        }
        EXPECT_EQ(views().badge->fullText(), at.shown ? kUnavailable : kStarting);
        // 0.15 has no exact binary form, so the sum is compared with a tolerance.
        EXPECT_DOUBLE_EQ(w().state().nextPoll, at.next);
        EXPECT_EQ(w().state().startupDeadline, 1010.0);
    }
}

TEST_F(LiveTest, FirstValidDocumentClosesTheStartupWindow)
{
    server.answer(ok(documentBody()));
    w().session().startFinished(std::nullopt);
    ASSERT_EQ(w().state().startupDeadline, 1010.0);
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    EXPECT_EQ(w().state().startupDeadline, 0.0);

    // 1002 lies well before the old deadline of 1010. The failure shows at once only because the
    // valid document reset the deadline to 0.
    uptime = 1002.0;
    server.answer({500, {}, {}, ScriptedReply::Framing::Length, false});
    pollOnce();
    EXPECT_EQ(views().badge->fullText(), kUnavailable);
    EXPECT_EQ(w().state().nextPoll, 1004.0);
}

// Each supersession: an action, a service start, a service stop. The old poll's
// answer, a valid document, must change nothing when it finally arrives.
TEST_F(LiveTest, PollAnswerAfterAnActionIsDroppedAndTheActionCounts)
{
    server.answer(held(ok(documentBody("online"))));
    w().tick();
    ASSERT_TRUE(waitForRequests(1));
    // The action's answer is held too, behind the poll's. Since release() sends the oldest first,
    // the two can be let go one by one in a known order.
    server.answer(held(ok({})));
    w().act(QStringLiteral("/api/connector/stop"), {});
    ASSERT_TRUE(waitForRequests(2));
    const quint64 generation = w().state().requestGeneration;

    server.release();
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_TRUE(w().state().requesting);
    EXPECT_TRUE(w().state().mutating);
    EXPECT_EQ(views().badge->fullText(), kStarting);
    EXPECT_FALSE(w().state().lastStatus.has_value());
    // Had the dropped answer counted, the next poll would have been set for 1002.
    EXPECT_EQ(w().state().nextPoll, 0.0);

    // Set before the release, because the action's answer triggers a poll straight away and that
    // poll must find a valid document.
    server.setStandingReply(ok(documentBody("idle")));
    server.release();
    ASSERT_TRUE(waitFor([&] { return !w().state().mutating; }));
    // The action's answer asks for a poll at once.
    EXPECT_TRUE(w().state().requesting);
    EXPECT_EQ(w().state().requestGeneration, generation + 1);
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));
    EXPECT_EQ(server.requests[2].path, "/api/connector/desktop");
}

TEST_F(LiveTest, PollAnswerAfterAServiceStartOrStopIsDropped)
{
    // The start goes first: a stopped service is not polled, so a round after the stop would never
    // see its request.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "start");
        // Both rounds share one server, so the counts are taken afresh and the waits ask for one
        // more than these.
        const qsizetype sent = server.requests.size();
        const qsizetype finished = finishedReplies->size();
        // Holding the service work keeps the start or stop unfinished, so that the poll's late
        // answer is the only thing that arrives in between.
        install.hold();
        server.answer(held(ok(documentBody("online"))));
        uptime += 10;
        w().tick();
        ASSERT_TRUE(waitForRequests(sent + 1));
        if (stop)
            w().stopService();
        else
            w().bootService();
        const QString badge = views().badge->fullText();
        ASSERT_FALSE(w().state().requesting);

        server.release();
        ASSERT_TRUE(waitForAnswers(finished + 1));
        EXPECT_FALSE(w().state().requesting);
        EXPECT_EQ(views().badge->fullText(), badge);
        EXPECT_FALSE(w().state().lastStatus.has_value());

        install.release();
        ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
        // Whatever the finished start polls for is no part of this case.
        server.setStandingReply({503, {}, {}, ScriptedReply::Framing::Length, false});
        ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    }
}

TEST_F(LiveTest, NoPollWhileMinimizedAndOneAtOnceWhenRestored)
{
    server.setStandingReply(ok(documentBody()));
    w().topLevel()->show();
    w().topLevel()->showMinimized();
    ASSERT_TRUE(w().topLevel()->isMinimized());
    w().tick();
    EXPECT_FALSE(w().state().requesting);
    w().topLevel()->showNormal();
    // The restore handler is called directly, and the poll must be under way when it returns.
    w().windowDidDeminiaturize();
    EXPECT_TRUE(w().state().requesting);
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    EXPECT_EQ(server.requests.size(), 1);

    // Restored again before the next poll is due, it polls at once all the same.
    ASSERT_GT(w().state().nextPoll, uptime);
    // The next poll is not due yet and the clock stands still, so only the restore can account for
    // a second request.
    w().topLevel()->showMinimized();
    w().topLevel()->showNormal();
    w().windowDidDeminiaturize();
    EXPECT_TRUE(w().state().requesting);
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(LiveTest, ExpiredCodePollsInTheSameTick)
{
    server.answer(ok(codeDocumentBody(nowMs + 5000)));
    pollOnce();
    ASSERT_TRUE(w().state().code.has_value());
    ASSERT_EQ(w().state().nextPoll, 1002.0);

    // This reaches the code's expiry exactly, while uptime stays at 1000.5, well before the poll
    // due at 1002. The request that follows can only come from the expiry.
    nowMs += 5000;
    uptime = 1000.5;
    w().tick();
    EXPECT_FALSE(w().state().code.has_value());
    EXPECT_EQ(views().pairHint->fullText(), QStringLiteral("二维码已过期，正在更新…"));
    EXPECT_TRUE(w().state().requesting);
}

// Polls pause, the pairing countdown does not: a code shown before the pause
// still runs down and expires. A stop or a failed start shows the service
// unavailable, which takes the code away at once.
TEST_F(LiveTest, NoPollWhileTheServiceIsBusyStoppedOrFailed)
{
    struct Case {
        const char *name;
        std::function<void()> set;
        bool codeKept;
    };
    const Case cases[] = {
        {"busy",
         [&] {
             install.hold();
             w().bootService();
         },
         true},
        {"stopped",
         [&] {
             w().stopService();
             ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
         },
         false},
        {"failed",
         [&] {
             failNextStart();
             w().bootService();
             ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
             // Lets later starts succeed again; the end of the round relies on that to bring the
             // service back.
             install.script(QStringLiteral("bootstrap"), {0});
         },
         false},
        {"in flight",
         [&] {
             const qsizetype before = server.requests.size();
             server.answer(held(ok(documentBody())));
             w().session().pollNow();
             ASSERT_TRUE(waitForRequests(before + 1));
         },
         true},
    };
    // Polls without a queued answer fail, so none of them can bring a fresh code.
    server.setStandingReply({503, {}, {}, ScriptedReply::Framing::Length, false});
    for (const Case &suspended : cases) {
        SCOPED_TRACE(suspended.name);
        ConnectorWindow &c = w();
        // With 61 seconds to live, the first step of 1000 ms leaves 60, shown as 1:00, and the
        // second step of 60000 ms lands on the expiry.
        server.answer(ok(codeDocumentBody(nowMs + 61000)));
        // Twenty seconds pass both the last due time and the ten-second startup window that a
        // restart in the previous round opened.
        uptime += 20;
        pollOnce();
        ASSERT_TRUE(c.state().code.has_value());

        suspended.set();
        // Taken after the set-up, which may itself send a request or raise the generation.
        const qsizetype sent = server.requests.size();
        const quint64 generation = c.state().requestGeneration;
        ASSERT_EQ(c.state().code.has_value(), suspended.codeKept);
        // Two seconds on, the regular poll would be due, so the suspension alone holds it back.
        uptime += 2;
        nowMs += 1000;
        c.tick();
        if (suspended.codeKept) {
            EXPECT_EQ(views().pairDetail->fullText(), QStringLiteral("配对码 %1  ·  剩余 1:00").arg(kTestCode));
        }
        nowMs += 60000;
        // An expiry normally polls in the same tick; here it must not. The generation would show a
        // new poll at once, while the server's count rises only after the request has travelled.
        c.tick();
        EXPECT_FALSE(c.state().code.has_value());
        EXPECT_EQ(c.state().requestGeneration, generation);
        EXPECT_EQ(server.requests.size(), sent);

        // Back to a running service with nothing in flight.
        install.release();
        server.release();
        ASSERT_TRUE(waitFor([&] { return !c.state().serviceBusy && !c.state().requesting; }));
        // Neither a stop nor a failed start ends by itself, so only a new start lets the next
        // round poll.
        if (c.state().serviceStopped || c.state().serviceError) {
            c.bootService();
            ASSERT_TRUE(waitFor([&] { return !c.state().serviceBusy && !c.state().requesting; }));
        }
    }
}
