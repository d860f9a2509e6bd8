/*
 * Checks what the session presents for a pairing code and for a service that cannot be reached. A
 * poll is answered with a document, then the test moves nowMs to run the code's lifetime down, or
 * uptime to space the polls. The looks recorded by the fixture are compared with the session's
 * state, so that what is shown and what is remembered are dropped together.
 */
#include "session_fixture.h"

namespace {

// The expiry is in milliseconds on the same clock as nowMs.
DocumentLines codeDocument(qint64 expiresAt)
{
    return withLine(codeLines(21), DocumentLine::ExpiresAt, std::to_string(expiresAt));
}

} // namespace

// The countdown runs down with the clock; at the end the code goes and the
// next poll is due at once. Without a code there is nothing to count.
TEST_F(SessionTest, ExpiryCountsDownThenDropsTheCodeAndPollsAtOnce)
{
    session.pollNow();
    // Seconds left are rounded up: 2500 ms shows as 0:03, and the 1000 ms left after the next step
    // as 0:01.
    transport.answerLast(documentAnswer(codeDocument(nowMs + 2'500)));
    ASSERT_EQ(state().code, QString::fromLatin1(kTestCode));
    ASSERT_EQ(documents.back().countdown, QStringLiteral("配对码 %1  ·  剩余 0:03").arg(kTestCode));
    ASSERT_EQ(state().nextPoll, uptime + 2);

    nowMs += 1'500;
    session.updateExpiry();
    EXPECT_EQ(countdowns.last(), QStringLiteral("配对码 %1  ·  剩余 0:01").arg(kTestCode));
    EXPECT_EQ(state().nextPoll, uptime + 2);

    // Now exactly at the expiry time, which already counts as expired. Setting nextPoll to 0 makes
    // a poll due at any uptime.
    nowMs += 1'000;
    const int cleared = codesCleared;
    session.updateExpiry();
    EXPECT_EQ(codesCleared, cleared + 1);
    EXPECT_EQ(hints.last(), QStringLiteral("二维码已过期，正在更新…"));
    EXPECT_FALSE(state().code.has_value());
    EXPECT_EQ(state().expiresAt, 0);
    EXPECT_EQ(state().nextPoll, 0);

    // Nothing shown, nothing to count down.
    uptime += 2;
    session.pollNow();
    transport.answerLast(documentAnswer(idleLines()));
    const QStringList counted = countdowns;
    session.updateExpiry();
    EXPECT_EQ(countdowns, counted);
    EXPECT_EQ(state().nextPoll, uptime + 2);
}

TEST_F(SessionTest, CodeThatHasExpiredOnArrivalIsNotShown)
{
    session.pollNow();
    // Expires at this very moment, so it is never shown. The next poll keeps its usual two
    // seconds, unlike after a code that runs out while on show.
    transport.answerLast(documentAnswer(codeDocument(nowMs)));
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_FALSE(documents.back().codeShown);
    EXPECT_EQ(documents.back().pairHint, QStringLiteral("正在生成配对二维码…"));
    EXPECT_FALSE(state().code.has_value());
    EXPECT_EQ(state().expiresAt, 0);
    EXPECT_EQ(state().nextPoll, uptime + 2);
}

// What the unavailable service says, by why it is unavailable.
TEST_F(SessionTest, UnavailableSaysWhy)
{
    const QString unreadable = QStringLiteral("请检查 8093 端口或连接器日志，然后重试。");
    const struct {
        const char *name;
        ConnectorAnswer answer;
        QString notice;
    } rows[] = {
        {"no answer", failedAnswer(), unreadable},
        {"another account's service", {false, {}, false, true},
         QStringLiteral("端口 8093 正被本机另一个账号的连接器占用。请在该账号中停止它，或注销该账号。")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        session.pollNow();
        // Gives the session a status and a code to lose, so the checks below that both are gone
        // mean something. No start has finished in this test, so no startup window holds the
        // failure back.
        transport.answerLast(documentAnswer(codeDocument(nowMs + 60'000)));
        ASSERT_TRUE(state().code.has_value());
        uptime += 2;
        unavailable.clear();
        session.pollNow();
        transport.answerLast(row.answer);
        ASSERT_EQ(unavailable.size(), 1u);
        EXPECT_EQ(unavailable.back().texts.badge, QStringLiteral("●  服务不可用"));
        EXPECT_EQ(unavailable.back().notice, row.notice);
        EXPECT_TRUE(unavailable.back().retryOffered);
        EXPECT_FALSE(state().lastStatus.has_value());
        EXPECT_FALSE(state().code.has_value());
        EXPECT_EQ(state().expiresAt, 0);
        uptime += 2;
    }
}
