#include "window_fixture.h"

TEST_F(WindowTest, CountdownRoundsRemainingSecondsUp)
{
    const struct {
        qint64 remaining;
        QString line;
    } cases[] = {
        {1, QStringLiteral("配对码 428913  ·  剩余 0:01")},
        {1000, QStringLiteral("配对码 428913  ·  剩余 0:01")},
        {1001, QStringLiteral("配对码 428913  ·  剩余 0:02")},
        {60'000, QStringLiteral("配对码 428913  ·  剩余 1:00")},
        {90'500, QStringLiteral("配对码 428913  ·  剩余 1:31")},
        {125LL * 60'000, QStringLiteral("配对码 428913  ·  剩余 125:00")},
        // More seconds than 32 bits hold: the count must not wrap negative.
        {3'000'000'000'000LL, QStringLiteral("配对码 428913  ·  剩余 50000000:00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remaining);
        Document document;
        document.withCode(21, nowMs + c.remaining);
        render(document);
        EXPECT_EQ(views().pairDetail->fullText(), c.line);
        EXPECT_FALSE(views().qr->isHidden());
        EXPECT_TRUE(views().pairHint->isHidden());
    }
}

TEST_F(WindowTest, TicksRunTheCountdownAndDropTheCodeWhenItExpires)
{
    Document document;
    document.withCode(25, nowMs + 2'500);
    render(document);
    EXPECT_EQ(views().pairDetail->fullText(), QStringLiteral("配对码 428913  ·  剩余 0:03"));

    nowMs += 1'500;
    controller->updateExpiry();
    EXPECT_EQ(views().pairDetail->fullText(), QStringLiteral("配对码 428913  ·  剩余 0:01"));

    nowMs += 1'000;
    controller->updateExpiry();
    EXPECT_EQ(views().pairHint->fullText(), QStringLiteral("二维码已过期，正在更新…"));
    EXPECT_FALSE(views().pairHint->isHidden());
    EXPECT_TRUE(views().qr->isHidden());
    EXPECT_EQ(views().qr->size(), 0);
    EXPECT_TRUE(views().qr->modules().isEmpty());
    EXPECT_EQ(views().pairDetail->fullText(), QString());
    EXPECT_FALSE(state().code.has_value());
    EXPECT_EQ(state().expiresAt, 0);
}

TEST_F(WindowTest, ClearingTheCodeLeavesTheHintToItsCaller)
{
    Document document;
    document.withCode(21, nowMs + 60'000);
    render(document);
    views().pairHint->setFullText(QStringLiteral("正在处理，请稍候…"));
    controller->clearCode();
    EXPECT_EQ(views().pairHint->fullText(), QStringLiteral("正在处理，请稍候…"));
    EXPECT_FALSE(views().pairHint->isHidden());
    EXPECT_TRUE(views().qr->isHidden());
    EXPECT_EQ(views().pairDetail->fullText(), QString());
    EXPECT_FALSE(state().code.has_value());
    EXPECT_EQ(state().expiresAt, 0);
}

TEST_F(WindowTest, CodeThatHasExpiredOnArrivalIsNotShown)
{
    Document document;
    document.withCode(21, nowMs);
    render(document);
    EXPECT_TRUE(views().qr->isHidden());
    EXPECT_EQ(views().pairHint->fullText(), QStringLiteral("正在生成配对二维码…"));
    EXPECT_FALSE(state().code.has_value());
}
