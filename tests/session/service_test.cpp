#include "session_fixture.h"

#include "platform_texts.h"

// Start and stop run in the background: while one runs the session is busy,
// polls and the other service job wait, and whatever was in flight is stale.
TEST_F(SessionTest, StartAndStopWhileRunningAndWhenDone)
{
    const QString startFailure = bootstrapFailureText(kTextPlatform, TempInstall::kIdentifier);
    const QString stopFailure = QStringLiteral("无法停止后台服务，请注销后再试。");
    const struct {
        const char *name;
        bool start;
        bool fails;
        std::optional<QString> error;  // once done
        bool pollsWhenDone;
    } rows[] = {
        {"start", true, false, std::nullopt, true},
        {"stop", false, false, std::nullopt, false},
        {"failed stop", false, true, stopFailure, false},
        {"failed start", true, true, startFailure, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(settle());
        if (row.fails && row.start)
            failStarts();
        if (row.fails && !row.start) {
            install.script(QStringLiteral("bootout"), {3});
            install.script(QStringLiteral("print"), {0});
        }
        session.pollNow();
        const std::size_t sent = transport.requests.size();
        const quint64 generation = state().requestGeneration;
        unavailable.clear();
        starting = 0;

        install.hold();
        row.start ? session.bootService() : session.stopService();
        EXPECT_TRUE(state().serviceBusy);
        EXPECT_EQ(state().serviceStopped, !row.start);
        EXPECT_FALSE(state().requesting);
        EXPECT_FALSE(state().mutating);
        EXPECT_EQ(state().requestGeneration, generation + 1);
        EXPECT_EQ(starting, row.start ? 1 : 0);
        // A stop shows the stopped service at once, with no way to start it yet.
        ASSERT_EQ(unavailable.size(), row.start ? 0u : 1u);
        if (!row.start) {
            EXPECT_FALSE(unavailable.back().retryOffered);
        }

        // Neither a second job nor a poll goes out meanwhile.
        session.bootService();
        session.stopService();
        uptime += 2;
        session.tick();
        EXPECT_EQ(state().requestGeneration, generation + 1);
        EXPECT_EQ(state().serviceStopped, !row.start);
        EXPECT_EQ(transport.requests.size(), sent);

        install.release();
        ASSERT_TRUE(waitForService());
        EXPECT_EQ(state().serviceError, row.error);
        EXPECT_EQ(state().requesting, row.pollsWhenDone);
        EXPECT_EQ(transport.requests.size(), sent + (row.pollsWhenDone ? 1 : 0));
        if (row.start) {
            EXPECT_EQ(state().startupDeadline, uptime + 10);
        }
        if (!row.pollsWhenDone) {
            ASSERT_FALSE(unavailable.empty());
            EXPECT_TRUE(unavailable.back().retryOffered);
            EXPECT_EQ(unavailable.back().notice, row.error.value_or(QString()));
            uptime += 20;
            session.tick();
            EXPECT_EQ(transport.requests.size(), sent);
        }
        install.script(QStringLiteral("bootout"), {0});
    }
}
