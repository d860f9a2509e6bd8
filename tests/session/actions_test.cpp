/*
 * Drives a ConnectorSession through the scripted transport and checks what the user's actions do
 * to it. One test follows an action from the moment it goes out, through its answer, to the poll
 * and the document that come after. Another shows that an action asked for at a bad time sends
 * nothing, and the last one decides between starting the service and asking for detection. The
 * rows of a test share one session, so each row first calls settle() to end the jobs and requests
 * that the row before it left open.
 */
#include "session_fixture.h"

namespace {

// Shown when a failed answer gives no reason that can be read: no body, a body that is not JSON,
// or one over the limit. A reason that is present but empty is a different case and leaves no
// error at all.
const QString kFallback = QStringLiteral("连接器未能完成操作，请稍后重试。");

} // namespace

// What an action's answer leaves: its error, the provider choice, and a poll at once.
TEST_F(SessionTest, ActionAnswersSetTheirErrorAndPollAtOnce)
{
    // Only the start that succeeds uses up the picked provider. A stop, or a start that was
    // refused, leaves providerEdited set, so the user's choice survives the failure.
    const struct {
        const char *name;
        QString path;
        ConnectorAnswer answer;
        std::optional<QString> error;
        bool providerEditedAfter;
    } rows[] = {
        {"start", QStringLiteral("/api/connector/start"), succeededAnswer(), std::nullopt, false},
        {"stop", QStringLiteral("/api/connector/stop"), succeededAnswer(), std::nullopt, true},
        {"start refused with a reason", QStringLiteral("/api/connector/start"),
         failedAnswer("{\"error\":\"名称已被占用\"}"), QStringLiteral("名称已被占用"), true},
        {"an empty reason", QStringLiteral("/api/connector/stop"), failedAnswer("{\"error\":\"\"}"), std::nullopt,
         true},
        {"no reason", QStringLiteral("/api/connector/stop"), failedAnswer(), kFallback, true},
        {"not JSON", QStringLiteral("/api/connector/stop"), failedAnswer("internal error"), kFallback, true},
        {"over the limit", QStringLiteral("/api/connector/stop"), {false, {}, true, false}, kFallback, true},
        {"another account's service", QStringLiteral("/api/connector/stop"), {false, {}, false, true},
         QStringLiteral("端口 8093 正被本机另一个账号的连接器占用。请在该账号中停止它，或注销该账号。"), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(settle());
        // Picked anew in each row, because the successful start in the first row clears the
        // choice.
        session.pickProvider(QStringLiteral("thirdparty"));
        ASSERT_TRUE(state().providerEdited);
        // The recorded counters and lists run on over all rows, so the checks compare with the
        // value just before the action.
        const int cleared = codesCleared;
        session.act(row.path, QJsonObject{{QStringLiteral("deviceName"), QStringLiteral("书房")}});
        EXPECT_TRUE(state().mutating);
        EXPECT_FALSE(state().actionError.has_value());
        EXPECT_EQ(codesCleared, cleared + 1);
        EXPECT_EQ(hints.last(), QStringLiteral("正在处理，请稍候…"));
        EXPECT_TRUE(transport.requests.back().action);
        EXPECT_EQ(transport.requests.back().path, row.path);

        // Counted after the action has gone out, so the one extra request expected below is the
        // poll that its answer sets off. The action flag tells the two apart.
        const std::size_t sent = transport.requests.size();
        transport.answerLast(row.answer);
        EXPECT_FALSE(state().mutating);
        EXPECT_EQ(state().actionError, row.error);
        EXPECT_EQ(state().providerEdited, row.providerEditedAfter);
        ASSERT_EQ(transport.requests.size(), sent + 1);
        EXPECT_FALSE(transport.requests.back().action);

        // The document that follows says the error in place of its own notice.
        documents.clear();
        // The document brings a notice of its own, which an action error must replace. For the
        // refused start the reason from its answer shows; for a plain stop, or an empty reason,
        // the document's notice comes through.
        transport.answerLast(documentAnswer(withLine(idleLines(), DocumentLine::Notice, "中继暂时不可用")));
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(documents.back().notice, row.error.value_or(QStringLiteral("中继暂时不可用")));
    }
}

// Actions wait for the service and for each other.
TEST_F(SessionTest, ActionsAreRefusedWhileBusyStoppedOrActing)
{
    const struct {
        const char *name;
        std::function<void()> set;
    } rows[] = {
        {"acting", [this] { session.disconnect(); }},
        {"starting",
         [this] {
             // Keeps the start from finishing, so the session is still busy when the actions are
             // tried. The next row's settle() releases it.
             install.hold();
             session.bootService();
         }},
        {"stopped",
         [this] {
             // settle() does not start a stopped service again, so a row that needs its action
             // accepted, such as the first, could not follow this one.
             session.stopService();
             ASSERT_TRUE(waitForService());
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(settle());
        row.set();
        // Taken after set(), since the first row's own disconnect() is an action that does go out
        // and must not be counted against the refused ones.
        const std::size_t sent = transport.requests.size();
        const int started = actionsStarted;
        session.connect(QStringLiteral("书房"), QStringLiteral("marrowfin"));
        session.disconnect();
        session.resetPairing();
        // Called directly as well, so that the refusal is also checked for a path handed straight
        // to act().
        session.act(QStringLiteral("/api/connector/desktop/detect"), {});
        EXPECT_EQ(transport.requests.size(), sent);
        EXPECT_EQ(actionsStarted, started);
    }
}

// Retrying starts the service whenever no status is shown, and otherwise
// asks the connector to look for the workbench again.
TEST_F(SessionTest, RetryStartsTheServiceOrAsksForDetection)
{
    const struct {
        const char *name;
        std::function<void()> set;
        bool starts;
    } rows[] = {
        {"nothing shown yet", [] {}, true},
        {"a status shown",
         [this] {
             // A document that is accepted gives the session a status, and that is what turns
             // retry() from starting the service to asking for detection.
             session.pollNow();
             transport.answerLast(documentAnswer(withLine(idleLines(), DocumentLine::ZorvaState, "missing")));
         },
         false},
        {"unavailable",
         [this] {
             // Moves the clock past the ten seconds a fresh start is given, so that the failed
             // poll counts as an unavailable service and not as one still starting.
             uptime += 20;
             session.pollNow();
             transport.answerLast(failedAnswer());
         },
         true},
        {"stopped",
         [this] {
             session.stopService();
             ASSERT_TRUE(waitForService());
         },
         true},
        {"failed to start",
         [this] {
             failStarts();
             session.bootService();
             ASSERT_TRUE(waitForService());
             // Put back only once the failing job is done, since it runs in the background and
             // could otherwise succeed. The start that retry() begins is then no longer scripted
             // to fail.
             install.script(QStringLiteral("bootstrap"), {0});
         },
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(settle());
        row.set();
        const std::size_t sent = transport.requests.size();
        session.retry();
        EXPECT_EQ(state().serviceBusy, row.starts);
        // Checked before any new job is waited for: retry() has to drop the stopped flag and the
        // old error at once. The last two rows enter with one of them set.
        EXPECT_FALSE(state().serviceStopped);
        EXPECT_FALSE(state().serviceError.has_value());
        if (!row.starts) {
            ASSERT_EQ(transport.requests.size(), sent + 1);
            EXPECT_TRUE(transport.requests.back().action);
            EXPECT_EQ(transport.requests.back().path, QStringLiteral("/api/connector/desktop/detect"));
        }
    }
}
