/*
 * Follows the window through starting and stopping its background service, with the service
 * commands replaced by a scripted installation. Scripted exit codes decide whether a start or stop
 * succeeds, and hold() and release() stretch the work so that the state in the middle can be
 * checked. The scripted HTTP server runs alongside and shows which polls and actions still go out.
 * Exit codes stay scripted until replaced, so a test that needs a later success sets the code back
 * to 0.
 */
#include "live_fixture.h"

#include "platform_texts.h"

namespace {

// The start's text depends on the platform and is therefore built; the stop's text is fixed.
const QString kStartFailure = bootstrapFailureText(kTextPlatform, QStringLiteral("dev.zorva.test-connector"));
const QString kStopFailure = QStringLiteral("无法停止后台服务，请注销后再试。");

ScriptedReply reply(int status, const QByteArray &body) { return {status, body, {}, ScriptedReply::Framing::Length, false}; }

} // namespace

// While the start runs: busy, polls off, the starting texts; the controls
// that no answer will free stay as they were.
TEST_F(LiveTest, StartRunsInTheBackgroundAndPollsAtOnceWhenDone)
{
    // Stopped after an action failed, and the stop failed too.
    server.setStandingReply(reply(200, documentBody()));
    pollOnce();
    server.answer(reply(500, "{\"error\":\"old action failure\"}"));
    actAndWait(QStringLiteral("/api/connector/stop"));
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    install.script(QStringLiteral("bootout"), {3});
    install.script(QStringLiteral("print"), {0});
    w().stopService();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    install.script(QStringLiteral("bootout"), {0});
    ASSERT_TRUE(w().state().serviceStopped);
    ASSERT_EQ(w().state().serviceError, kStopFailure);
    ASSERT_EQ(w().state().actionError, QStringLiteral("old action failure"));
    const qsizetype sent = server.requests.size();
    install.clearCalls();
    // The controls and the notice are put into the opposite of what the start should leave, so
    // that the checks below cannot pass on leftovers.
    views().relayProvider->setEnabled(true);
    views().downloadUpdate->setEnabled(true);
    views().retry->show();
    views().notice->setFullText(QStringLiteral("old"));
    const quint64 generation = w().state().requestGeneration;

    install.hold();
    w().bootService();
    EXPECT_TRUE(w().state().serviceBusy);
    EXPECT_FALSE(w().state().serviceStopped);
    EXPECT_FALSE(w().state().requesting);
    // Nothing is in flight here, yet the generation still rises; that is how answers to earlier
    // requests become outdated.
    EXPECT_EQ(w().state().requestGeneration, generation + 1);
    EXPECT_FALSE(w().state().serviceError.has_value());
    EXPECT_FALSE(w().state().actionError.has_value());
    EXPECT_FALSE(views().relayProvider->isEnabled());
    EXPECT_FALSE(views().downloadUpdate->isEnabled());
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  正在启动"));
    EXPECT_EQ(views().notice->fullText(), QString());
    EXPECT_EQ(views().pairHint->fullText(), QStringLiteral("正在启动连接器…"));
    EXPECT_TRUE(views().retry->isHidden());

    // A second start and a stop are both ignored while the start runs.
    w().bootService();
    w().stopService();
    EXPECT_EQ(w().state().requestGeneration, generation + 1);
    EXPECT_FALSE(w().state().serviceStopped);

    w().tick();
    EXPECT_EQ(server.requests.size(), sent);

    // The clock moves while the start is still running. The window of ten seconds counts from the
    // end of the start, hence 1013 and not 1010.
    uptime = 1003;
    install.release();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    EXPECT_EQ(w().state().startupDeadline, 1013.0);
    EXPECT_FALSE(w().state().serviceError.has_value());
    EXPECT_TRUE(w().state().requesting);
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    EXPECT_EQ(server.requests.size(), sent + 1);
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));
    // The calls were cleared before the start, so a single bootstrap shows that the second start
    // was ignored and not merely put off.
    EXPECT_TRUE(install.calls().filter(QStringLiteral("bootstrap")).size() == 1);
}

TEST_F(LiveTest, FailedStartShowsItsTextAndSendsNoPoll)
{
    server.answer(reply(200, documentBody()));
    pollOnce();
    ASSERT_EQ(w().state().nextPoll, 1002.0);
    install.script(QStringLiteral("bootstrap"), {5});
    w().bootService();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    EXPECT_EQ(w().state().serviceError, kStartFailure);
    // Even a failed start sets the deadline, 1000 plus 10, but its failure shows at once all the
    // same.
    EXPECT_EQ(w().state().startupDeadline, 1010.0);
    // The due time of 1002 from the earlier poll is wiped.
    EXPECT_EQ(w().state().nextPoll, 0.0);
    EXPECT_FALSE(w().state().requesting);
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  服务不可用"));
    EXPECT_EQ(views().notice->fullText(), kStartFailure);
    EXPECT_EQ(views().retry->text(), QStringLiteral("启动连接器"));
    EXPECT_TRUE(views().retry->isEnabled());

    // 1020 is past the deadline and past the earlier due time, so only the failed start can be
    // keeping the poll back.
    uptime = 1020;
    w().tick();
    EXPECT_FALSE(w().state().requesting);
    EXPECT_EQ(server.requests.size(), 1);
}

// The stopped state shows twice: at once with no way to retry, and again when
// the removal is done, with the retry offered.
TEST_F(LiveTest, StopShowsTheStoppedStateTwice)
{
    // A status shown, then a start that failed, then an action under way.
    server.setStandingReply(reply(200, documentBody()));
    pollOnce();
    install.script(QStringLiteral("bootstrap"), {5});
    w().bootService();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    // Affects later starts only; the failure already recorded stays for the stop to deal with.
    install.script(QStringLiteral("bootstrap"), {0});
    install.clearCalls();
    ASSERT_EQ(w().state().serviceError, kStartFailure);
    // Held, so that the action is still unanswered when the stop begins.
    server.answer({200, {}, {}, ScriptedReply::Framing::Length, true});
    w().disconnect();
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(w().state().mutating);
    const quint64 generation = w().state().requestGeneration;

    install.hold();
    w().stopService();
    EXPECT_TRUE(w().state().serviceBusy);
    EXPECT_TRUE(w().state().serviceStopped);
    EXPECT_FALSE(w().state().mutating);
    EXPECT_FALSE(w().state().requesting);
    // The stop ends the action under way by outdating its generation, and clears the mutating flag
    // without waiting for the answer.
    EXPECT_EQ(w().state().requestGeneration, generation + 1);
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  服务已停止"));
    // The first showing still carries the old start failure. It goes only once the removal has
    // succeeded, as the empty notice further down shows.
    EXPECT_EQ(views().notice->fullText(), kStartFailure);
    EXPECT_TRUE(views().retry->isHidden());
    EXPECT_FALSE(views().retry->isEnabled());

    // The action's answer arrives during the stop and is dropped.
    const qsizetype finished = finishedReplies->size();
    server.release();
    ASSERT_TRUE(waitForAnswers(finished + 1));
    EXPECT_FALSE(w().state().requesting);
    // An action's answer that counts asks for a poll at once. The total staying at 2, the first
    // poll and the action, shows that this one did not.
    EXPECT_EQ(server.requests.size(), 2);

    // Both are ignored while the removal runs: neither raises the generation.
    w().bootService();
    w().stopService();
    EXPECT_EQ(w().state().requestGeneration, generation + 1);

    install.release();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    EXPECT_TRUE(w().state().serviceStopped);
    EXPECT_FALSE(w().state().serviceError.has_value());
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  服务已停止"));
    EXPECT_EQ(views().notice->fullText(), QString());
    EXPECT_FALSE(views().retry->isHidden());
    EXPECT_TRUE(views().retry->isEnabled());
    EXPECT_EQ(views().retry->text(), QStringLiteral("启动连接器"));
    // The trailing space makes the whole command word match and not just its beginning.
    EXPECT_TRUE(install.calls().first().startsWith(QStringLiteral("bootout ")));

    uptime += 2;
    w().tick();
    EXPECT_FALSE(w().state().requesting);
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(LiveTest, FailedStopKeepsTheServiceStoppedWithItsText)
{
    // bootout fails with 3 while print succeeds; together these make the stop count as failed.
    install.script(QStringLiteral("bootout"), {3});
    install.script(QStringLiteral("print"), {0});
    w().stopService();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    EXPECT_TRUE(w().state().serviceStopped);
    EXPECT_EQ(w().state().serviceError, kStopFailure);
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  服务已停止"));
    EXPECT_EQ(views().notice->fullText(), kStopFailure);
    EXPECT_FALSE(views().retry->isHidden());

    // Starting again clears the failure and leaves the stopped state.
    w().bootService();
    // Both are cleared as soon as the start is asked for, not when it finishes.
    EXPECT_FALSE(w().state().serviceStopped);
    EXPECT_FALSE(w().state().serviceError.has_value());
    // A finished start polls at once, so the wait covers that request too and nothing is left in
    // flight at the end.
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy && !w().state().requesting; }));
}

// The window may go while a start and a poll are still under way: their
// answers then find no one and are dropped.
TEST_F(LiveTest, AnswersOutlivingTheControllerAreDropped)
{
    server.answer({200, documentBody(), {}, ScriptedReply::Framing::Length, true});
    w().tick();
    ASSERT_TRUE(waitForRequests(1));
    // Keeps the start unfinished, so that its result too comes only after the controller is gone.
    install.hold();
    w().bootService();

    finishedReplies.reset();
    // Destroyed while the poll and the start are both open. The releases must come after this, or
    // the answers would still find their receiver.
    controller.reset();
    server.release();
    install.release();
    // First the worker threads finish, then the event loop runs for 50 ms so that results they
    // queued, and the server's answer, are delivered. A delivery to the destroyed controller would
    // happen here.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    // Still just the first poll: the start that finished late sent none.
    EXPECT_EQ(server.requests.size(), 1);
}
