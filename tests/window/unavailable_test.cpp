/*
 * Checks what the window shows and remembers once the service is unavailable. Each test first
 * renders a document, then switches to the unavailable look, either through showUnavailable with
 * chosen texts or through renderUnavailable, which takes no arguments. The first test covers the
 * widgets; the other two split the state into what is cleared and what survives.
 */
#include "window_fixture.h"

// What the service's state says in each case is the session's to derive;
// here every look must undo what a document showed.
TEST_F(WindowTest, UnavailableAndStoppedStates)
{
    const QString unreadable = QStringLiteral("请检查 8093 端口或连接器日志，然后重试。");
    const struct {
        bool stopped, busy;
        QString notice;
    } cases[] = {
        {false, false, unreadable},
        {false, false, QStringLiteral("无法启动后台服务。")},
        {true, false, QString()},
        {true, false, QStringLiteral("无法停止后台服务，请注销后再试。")},
        {true, true, QString()},
        {true, true, QStringLiteral("上次停止失败")},
        {false, true, unreadable},
    };
    // The cases share one window, so from the second on, the document is rendered over the
    // previous case's unavailable look.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "stopped " << c.stopped << " busy " << c.busy << " notice "
                                        << c.notice.toStdString());
        // An online document with a code, an update and a stop button in the
        // connect button's place, so every part has something to undo.
        Document document;
        // The second argument lies one minute past the fixture's clock: 1'767'225'600'000 + 60'000
        // = 1'767'225'660'000.
        document.withCode(21, nowMs + 60'000);
        document.pairing = "code";
        document.projects = "3";
        document.updateVersion = "2.5.0";
        document.updateURL = "https://zorva.example/download";
        render(document);
        // Shows that the stop button sits at y 222 before the switch; the same check further down
        // shows that hiding it does not move it.
        ASSERT_EQ(views().disconnect->geometry().y(), 222);

        const UnavailableTexts &texts = unavailableTexts(c.stopped);
        // The last field is the opposite of busy and decides the retry button: busy true passes
        // false, and retry is then expected hidden and disabled.
        controller->showUnavailable({texts, c.notice, !c.busy});

        const ConnectorViews &v = views();
        EXPECT_EQ(v.badge->fullText(), texts.badge);
        EXPECT_EQ(v.badge->textColor(), ConnectorColor::secondaryLabelColor);
        EXPECT_EQ(v.pairHint->fullText(), texts.pairHint);
        EXPECT_FALSE(v.pairHint->isHidden());
        EXPECT_EQ(v.zorva->fullText(), texts.zorva);
        // An empty notice has to come out as empty text, not as a leftover from the document or
        // the case before.
        EXPECT_EQ(v.notice->fullText(), c.notice);
        EXPECT_EQ(v.projects->fullText(), QString());

        EXPECT_TRUE(v.qr->isHidden());
        // Hiding alone is not enough: the view must also have dropped the code it drew.
        EXPECT_EQ(v.qr->size(), 0);
        EXPECT_EQ(v.pairDetail->fullText(), QString());
        EXPECT_TRUE(v.reset->isHidden());

        EXPECT_FALSE(v.relayProvider->isEnabled());
        EXPECT_FALSE(v.connect->isEnabled());
        EXPECT_FALSE(v.deviceName->isEnabled());
        // The connect button comes back into view but stays disabled, so retry is the button left
        // to press when the service isn't busy.
        EXPECT_FALSE(v.connect->isHidden());
        EXPECT_EQ(v.connect->text(), QStringLiteral("重新连接"));
        EXPECT_TRUE(v.disconnect->isHidden());
        EXPECT_EQ(v.disconnect->geometry().y(), 222);

        EXPECT_EQ(v.retry->text(), QStringLiteral("启动连接器"));
        EXPECT_EQ(v.retry->isHidden(), c.busy);
        EXPECT_EQ(v.retry->isEnabled(), !c.busy);

        EXPECT_TRUE(v.downloadUpdate->isHidden());
        EXPECT_TRUE(v.updateNotice->isHidden());
    }
}

TEST_F(WindowTest, UnavailableDropsTheDocumentsCodeStatusAndUpdate)
{
    Document document;
    document.withCode(21, nowMs + 60'000);
    document.updateVersion = "2.5.0";
    document.updateURL = "https://zorva.example/download";
    render(document);
    controller->renderUnavailable();
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  服务不可用"));
    EXPECT_EQ(views().notice->fullText(), QStringLiteral("请检查 8093 端口或连接器日志，然后重试。"));
    EXPECT_FALSE(state().lastStatus.has_value());
    EXPECT_FALSE(state().code.has_value());
    // A plain number rather than an optional, so 0 is the cleared value here.
    EXPECT_EQ(state().expiresAt, 0);
    EXPECT_FALSE(state().updateURL.has_value());
}

// Pairing, readiness and the saved provider outlast the outage, unlike the code, status and update
// in the test above.
TEST_F(WindowTest, UnavailableKeepsWhatTheNextDocumentReplaces)
{
    for (const char *zorvaState : {"ready", "checking"}) {
        SCOPED_TRACE(zorvaState);
        Document document;
        document.pairing = "paired";
        document.zorvaState = zorvaState;
        document.relayProvider = "thirdparty";
        render(document);
        controller->renderUnavailable();
        EXPECT_TRUE(state().paired);
        // The two flags exclude each other: "checking" expects zorvaReady false and zorvaChecking
        // true, "ready" the reverse.
        EXPECT_EQ(state().zorvaReady, std::string_view(zorvaState) == "ready");
        EXPECT_EQ(state().zorvaChecking, std::string_view(zorvaState) == "checking");
        EXPECT_EQ(state().savedProvider, QStringLiteral("thirdparty"));
    }
}
