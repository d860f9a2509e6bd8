#include "window_fixture.h"

TEST_F(WindowTest, UnavailableAndStoppedStates)
{
    const struct {
        bool stopped, busy;
        std::optional<QString> error;
        QString badge, hint, zorva, notice;
    } cases[] = {
        {false, false, std::nullopt, QStringLiteral("●  服务不可用"), QStringLiteral("暂时无法显示二维码"),
         QStringLiteral("无法读取本机连接状态"), QStringLiteral("请检查 8093 端口或连接器日志，然后重试。")},
        {false, false, QStringLiteral("无法启动后台服务。"), QStringLiteral("●  服务不可用"),
         QStringLiteral("暂时无法显示二维码"), QStringLiteral("无法读取本机连接状态"),
         QStringLiteral("无法启动后台服务。")},
        {true, false, std::nullopt, QStringLiteral("●  服务已停止"), QStringLiteral("启动连接器后可重新连接"),
         QStringLiteral("后台服务已停止"), QString()},
        {true, false, QStringLiteral("无法停止后台服务，请注销后再试。"), QStringLiteral("●  服务已停止"),
         QStringLiteral("启动连接器后可重新连接"), QStringLiteral("后台服务已停止"),
         QStringLiteral("无法停止后台服务，请注销后再试。")},
        {true, true, std::nullopt, QStringLiteral("●  服务已停止"), QStringLiteral("启动连接器后可重新连接"),
         QStringLiteral("后台服务已停止"), QString()},
        {true, true, QStringLiteral("上次停止失败"), QStringLiteral("●  服务已停止"),
         QStringLiteral("启动连接器后可重新连接"), QStringLiteral("后台服务已停止"), QStringLiteral("上次停止失败")},
        {false, true, std::nullopt, QStringLiteral("●  服务不可用"), QStringLiteral("暂时无法显示二维码"),
         QStringLiteral("无法读取本机连接状态"), QStringLiteral("请检查 8093 端口或连接器日志，然后重试。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "stopped " << c.stopped << " busy " << c.busy << " error "
                                        << c.error.value_or(QStringLiteral("none")).toStdString());
        // An online document with a code, an update and a stop button in the
        // connect button's place, so every part has something to undo.
        controller->serviceStopped = false;
        controller->serviceBusy = false;
        controller->serviceError.reset();
        Document document;
        document.withCode(21, nowMs + 60'000);
        document.pairing = "code";
        document.projects = "3";
        document.updateVersion = "2.5.0";
        document.updateURL = "https://zorva.example/download";
        render(document);
        ASSERT_EQ(views().disconnect->geometry().y(), 222);

        controller->serviceStopped = c.stopped;
        controller->serviceBusy = c.busy;
        controller->serviceError = c.error;
        controller->renderUnavailable();

        const ConnectorViews &v = views();
        EXPECT_EQ(v.badge->fullText(), c.badge);
        EXPECT_EQ(v.badge->textColor(), ConnectorColor::secondaryLabelColor);
        EXPECT_EQ(v.pairHint->fullText(), c.hint);
        EXPECT_FALSE(v.pairHint->isHidden());
        EXPECT_EQ(v.zorva->fullText(), c.zorva);
        EXPECT_EQ(v.notice->fullText(), c.notice);
        EXPECT_EQ(v.projects->fullText(), QString());
        EXPECT_FALSE(controller->lastStatus.has_value());

        EXPECT_TRUE(v.qr->isHidden());
        EXPECT_EQ(v.qr->size(), 0);
        EXPECT_FALSE(controller->code.has_value());
        EXPECT_EQ(controller->expiresAt, 0);
        EXPECT_EQ(v.pairDetail->fullText(), QString());
        EXPECT_TRUE(v.reset->isHidden());

        EXPECT_FALSE(v.relayProvider->isEnabled());
        EXPECT_FALSE(v.connect->isEnabled());
        EXPECT_FALSE(v.deviceName->isEnabled());
        EXPECT_FALSE(v.connect->isHidden());
        EXPECT_EQ(v.connect->text(), QStringLiteral("重新连接"));
        EXPECT_TRUE(v.disconnect->isHidden());
        EXPECT_EQ(v.disconnect->geometry().y(), 222);

        EXPECT_EQ(v.retry->text(), QStringLiteral("启动连接器"));
        EXPECT_EQ(v.retry->isHidden(), c.busy);
        EXPECT_EQ(v.retry->isEnabled(), !c.busy);

        EXPECT_TRUE(v.downloadUpdate->isHidden());
        EXPECT_TRUE(v.updateNotice->isHidden());
        EXPECT_FALSE(controller->updateURL.has_value());
    }
}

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
        EXPECT_TRUE(controller->paired);
        EXPECT_EQ(controller->zorvaReady, std::string_view(zorvaState) == "ready");
        EXPECT_EQ(controller->zorvaChecking, std::string_view(zorvaState) == "checking");
        EXPECT_EQ(controller->savedProvider, QStringLiteral("thirdparty"));
    }
}
