/*
 * Checks when the session polls the connector and what it makes of the answers, with a clock that
 * moves only when the test sets uptime. The first test feeds answers at chosen moments after a
 * start and reads what is shown and when the next poll is due. The second covers the conditions
 * under which tick() sends a poll, and the third answers a poll after something newer has replaced
 * it. Between them they pin down startupDeadline, nextPoll and requesting, the fields that steer
 * polling.
 */
#include "session_fixture.h"

namespace {

const QString kPollPath = QStringLiteral("/api/connector/desktop");

} // namespace

// Each answer to a poll, inside and after the ten seconds that follow a
// finished start: what shows, and when the next poll goes out.
TEST_F(SessionTest, PollAnswersShowAndScheduleTheNextPoll)
{
    // The ten seconds end exactly at the deadline. With a start finished at 1000, a failure at
    // 1009.9 shows nothing and polls again at 1010.05, while one at 1010 shows the service as
    // unavailable and polls again at 1012.
    const struct {
        const char *name;
        ConnectorAnswer answer;
        double at;       // seconds after the start finished
        bool document;   // a document is shown
        bool unavailableShown;
        double next;     // seconds from now to the next poll
    } rows[] = {
        {"document", documentAnswer(idleLines()), 0, true, false, 2.0},
        {"document late", documentAnswer(idleLines()), 30, true, false, 2.0},
        {"failure while starting", failedAnswer(), 0, false, false, 0.15},
        {"failure just before the deadline", failedAnswer(), 9.9, false, false, 0.15},
        {"failure at the deadline", failedAnswer(), 10, false, true, 2.0},
        {"refused document", documentAnswer(withLine(idleLines(), DocumentLine::Status, "asleep")), 10, false, true, 2.0},
        {"over the limit", {true, {}, true, false}, 10, false, true, 2.0},
        {"another account's service", {false, {}, false, true}, 10, false, true, 2.0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        documents.clear();
        unavailable.clear();
        const double finished = uptime;
        session.startFinished(std::nullopt);
        ASSERT_EQ(state().startupDeadline, finished + 10);
        ASSERT_TRUE(state().requesting);
        // startFinished() sends a poll itself. Failing it at the very moment of the start shows
        // nothing and keeps the deadline, so the next poll meets the row's answer with the window
        // untouched.
        transport.answerLast(failedAnswer());
        uptime = finished + row.at;
        session.pollNow();
        ASSERT_TRUE(state().requesting);
        EXPECT_FALSE(transport.requests.back().action);
        EXPECT_EQ(transport.requests.back().path, kPollPath);

        transport.answerLast(row.answer);
        EXPECT_FALSE(state().requesting);
        EXPECT_EQ(documents.size(), row.document ? 1u : 0u);
        EXPECT_EQ(unavailable.size(), row.unavailableShown ? 1u : 0u);
        EXPECT_DOUBLE_EQ(state().nextPoll, uptime + row.next);
        // A document ends the startup window by setting the deadline to 0; a failure leaves it as
        // it was, even once it has passed.
        EXPECT_EQ(state().startupDeadline, row.document ? 0 : finished + 10);
        EXPECT_EQ(state().servedByOtherAccount, row.answer.servedByOtherAccount);
        // Carries the clock beyond this row's deadline and next poll before the next row starts.
        uptime += 100;
    }
}

// A tick polls only when the poll is due and nothing holds it back; the
// countdown runs at every tick.
TEST_F(SessionTest, TickPollsWhenDueAndFree)
{
    // Captured by reference, so each row can change it and the next tick sees the new value.
    bool paused = false;
    session.setPollsPaused([&] { return paused; });
    session.tick();
    ASSERT_EQ(transport.requests.size(), 1u);
    session.tick();
    EXPECT_EQ(transport.requests.size(), 1u) << "one poll in flight at a time";
    transport.answerLast(documentAnswer(withLine(codeLines(21), DocumentLine::ExpiresAt, std::to_string(nowMs + 61'000))));
    ASSERT_EQ(state().nextPoll, 1002.0);

    // The row that polls comes last, because its request stays in flight and would hold back any
    // later poll.
    const struct {
        const char *name;
        double uptime;
        bool paused;
        bool polls;
    } rows[] = {
        {"before it is due", 1001.9, false, false},
        {"due but paused", 1002.0, true, false},
        {"due", 1002.0, false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        countdowns.clear();
        uptime = row.uptime;
        paused = row.paused;
        session.tick();
        EXPECT_EQ(state().requesting, row.polls);
        // The countdown follows nowMs, which stands still here, so it reads 1:01 in each row
        // although uptime moves.
        EXPECT_EQ(countdowns, QStringList{QStringLiteral("配对码 %1  ·  剩余 1:01").arg(kTestCode)});
    }
}

// A later request, a start or a stop makes the answer in flight stale.
TEST_F(SessionTest, StaleAnswersChangeNothing)
{
    const struct {
        const char *name;
        std::function<void(ConnectorSession &)> supersede;
    } rows[] = {
        {"action", [](ConnectorSession &s) { s.disconnect(); }},
        {"start", [](ConnectorSession &s) { s.bootService(); }},
        {"stop", [](ConnectorSession &s) { s.stopService(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Keeps a start or stop from finishing within the row, as its end would change the state
        // being compared. settle() releases it.
        install.hold();
        session.pollNow();
        // Remembered by index, because the action row sends a newer request and the last one is
        // then no longer the poll.
        const std::size_t poll = transport.requests.size() - 1;
        row.supersede(session);
        // A copy made after the superseding call, so only what the stale answer does could make a
        // difference.
        const ConnectorState before = state();
        documents.clear();
        transport.answer(poll, documentAnswer(withLine(idleLines(), DocumentLine::Status, "online")));
        EXPECT_TRUE(documents.empty());
        EXPECT_EQ(state().lastStatus, before.lastStatus);
        EXPECT_EQ(state().requesting, before.requesting);
        EXPECT_EQ(state().nextPoll, before.nextPoll);
        ASSERT_TRUE(settle());
    }
}
