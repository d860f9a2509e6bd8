#include "live_fixture.h"
#include "opened_urls.h"

#include <QMessageBox>

namespace {

const QString kFallback = QStringLiteral("连接器未能完成操作，请稍后重试。");

ScriptedReply reply(int status, const QByteArray &body) { return {status, body, {}, ScriptedReply::Framing::Length, false}; }

} // namespace

// The computer name as the connector receives it.
TEST_F(LiveTest, ComputerNameIsTrimmedAndCutWithoutSplittingACharacter)
{
    const QString emoji = QStringLiteral("😀");
    const QString accented = QStringLiteral("e\u0301\u0323");
    struct Case {
        const char *name;
        QString typed;
        QString sent;
    };
    const Case cases[] = {
        {"blanks around", QStringLiteral("  书房的电脑 \n"), QStringLiteral("书房的电脑")},
        {"tab and ideographic space", QStringLiteral("\t\u3000书房\u3000\r\n"), QStringLiteral("书房")},
        {"150 ASCII characters", QString(150, u'a'), QString(100, u'a')},
        {"exactly 100", QString(100, u'b'), QString(100, u'b')},
        {"emoji across 99 and 100", QString(99, u'c') + emoji + QStringLiteral("tail"), QString(99, u'c')},
        {"emoji ending at 100", QString(98, u'c') + emoji + QStringLiteral("tail"), QString(98, u'c') + emoji},
        {"combining marks across the limit", QString(98, u'd') + accented + QStringLiteral("xyz"), QString(98, u'd')},
        {"blanks then too long", QStringLiteral("   ") + QString(120, u'f') + QStringLiteral("  "), QString(100, u'f')},
        {"empty", QString(), QString()},
    };
    server.setStandingReply(reply(200, documentBody()));
    for (const Case &name : cases) {
        SCOPED_TRACE(name.name);
        views().deviceName->setText(name.typed);
        const qsizetype index = server.requests.size();
        w().connect();
        ASSERT_TRUE(waitFor([&] { return !w().state().requesting && server.requests.size() >= index + 2; }));
        ASSERT_EQ(server.requests[index].path, "/api/connector/start");
        EXPECT_EQ(jsonBody(index).value("deviceName").toString(), name.sent);
        EXPECT_EQ(jsonBody(index).value("relayProvider").toString(), QStringLiteral("marrowfin"));
        uptime += 2;
    }
}

TEST_F(LiveTest, ActionErrorComesFromTheErrorReplyOrTheFallback)
{
    QByteArray largest = "{\"error\":\"" + QByteArray(8191 - 12, 'x') + "\"}";
    ASSERT_EQ(largest.size(), 8191);
    struct Case {
        const char *name;
        ScriptedReply answer;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"error text", reply(500, "{\"error\":\"名称已被占用\"}"), QStringLiteral("名称已被占用")},
        {"empty error text", reply(500, "{\"error\":\"\"}"), std::nullopt},
        {"error text of 8191 bytes", reply(500, largest), QString(8191 - 12, u'x')},
        {"201 with an error text", reply(201, "{\"error\":\"稍后再试\"}"), QStringLiteral("稍后再试")},
        {"plain text", reply(500, "internal error"), kFallback},
        {"JSON array", reply(500, "[\"error\"]"), kFallback},
        {"error is a number", reply(500, "{\"error\":5}"), kFallback},
        {"no error member", reply(500, "{\"message\":\"x\"}"), kFallback},
        {"8192 bytes", reply(500, QByteArray(8192, ' ')), kFallback},
        {"no body", reply(500, {}), kFallback},
        {"302", {302, {}, {{"Location", "/api/connector/stop"}}, ScriptedReply::Framing::Length, false}, kFallback},
        {"200 with an error text", reply(200, "{\"error\":\"ignored\"}"), std::nullopt},
        {"200 cut short", {200, {}, {}, ScriptedReply::Framing::CutShort, false}, kFallback},
        {"error text cut short", {500, "{\"error\":\"名称已被占用\"}", {}, ScriptedReply::Framing::CutShort, false}, kFallback},
    };
    // A document with a notice of its own, which shows whenever no action error does.
    const QByteArray withNotice = QByteArray::fromStdString(joinLines(withLine(idleLines(), DocumentLine::Notice, "中继暂时不可用")));
    server.setStandingReply(reply(200, withNotice));
    server.answer(reply(500, "{\"error\":\"from before\"}"));
    actAndWait(QStringLiteral("/api/connector/stop"));
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    ASSERT_EQ(w().state().actionError, QStringLiteral("from before"));
    for (const Case &failure : cases) {
        SCOPED_TRACE(failure.name);
        server.answer(failure.answer);
        actAndWait(QStringLiteral("/api/connector/stop"));
        EXPECT_EQ(w().state().actionError, failure.error);
        // The poll that follows at once shows the error in the notice line.
        ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
        EXPECT_EQ(views().notice->fullText(), failure.error.value_or(QStringLiteral("中继暂时不可用")));
    }
}

TEST_F(LiveTest, StartSuccessAloneClearsTheProviderChoice)
{
    struct Case {
        QString path;
        int status;
        bool editedAfter;
    };
    const Case cases[] = {
        {QStringLiteral("/api/connector/start"), 500, true},
        {QStringLiteral("/api/connector/stop"), 200, true},
        {QStringLiteral("/api/connector/start"), 200, false},
    };
    server.setStandingReply(reply(503, {}));
    for (const Case &action : cases) {
        SCOPED_TRACE(action.path.toStdString() + " " + std::to_string(action.status));
        // No document named a provider: any pick is the user's own.
        views().relayProvider->setCurrentIndex(1);
        w().providerChanged();
        ASSERT_TRUE(w().state().providerEdited);
        server.answer(reply(action.status, {}));
        actAndWait(action.path);
        EXPECT_EQ(w().state().providerEdited, action.editedAfter);
        ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    }
}

TEST_F(LiveTest, ActionBlocksTheControlsAndDropsTheCode)
{
    // A failed action, then the code that the poll after it shows.
    server.answer(reply(500, "{\"error\":\"old\"}"));
    server.answer(reply(200, codeDocumentBody(nowMs + 60000)));
    actAndWait(QStringLiteral("/api/connector/stop"));
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    ASSERT_TRUE(w().state().code.has_value());
    ASSERT_EQ(w().state().actionError, QStringLiteral("old"));

    const qsizetype sent = server.requests.size();
    server.answer({200, {}, {}, ScriptedReply::Framing::Length, true});
    w().disconnect();
    EXPECT_TRUE(w().state().mutating);
    EXPECT_TRUE(w().state().requesting);
    EXPECT_FALSE(w().state().actionError.has_value());
    for (QWidget *control : {static_cast<QWidget *>(views().relayProvider), static_cast<QWidget *>(views().reset),
                             static_cast<QWidget *>(views().retry), static_cast<QWidget *>(views().disconnect),
                             static_cast<QWidget *>(views().connect), static_cast<QWidget *>(views().deviceName)})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_FALSE(w().state().code.has_value());
    EXPECT_EQ(views().pairHint->fullText(), QStringLiteral("正在处理，请稍候…"));
    ASSERT_TRUE(waitForRequests(sent + 1));
    EXPECT_EQ(server.requests[sent].path, "/api/connector/stop");
    EXPECT_EQ(server.requests[sent].body, "{}");

    // A second action is refused while the first is under way.
    const quint64 generation = w().state().requestGeneration;
    w().retry();
    w().resetPairing();
    EXPECT_EQ(w().state().requestGeneration, generation);
    server.release();
    ASSERT_TRUE(waitFor([&] { return !w().state().mutating; }));
}

TEST_F(LiveTest, ReturnInTheNameFieldGivesTheFieldBackToTheDocuments)
{
    const auto named = [](const std::string &name) {
        return reply(200, QByteArray::fromStdString(joinLines(withLine(idleLines(), DocumentLine::DeviceName, name))));
    };
    server.setStandingReply(named("书房的电脑"));
    QWidget *window = w().topLevel();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    pollOnce();
    QLineEdit *field = views().deviceName;
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());

    // Return sends the name and disables the field, which takes its focus:
    // the focus the user gave it is over.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(w().state().mutating);
    EXPECT_FALSE(field->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    ASSERT_EQ(server.requests.at(1).path, "/api/connector/start");
    ASSERT_TRUE(field->isEnabled());

    // A window switch then leaves the field to the documents.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_FALSE(field->hasFocus());
    server.setStandingReply(named("客厅电脑"));
    uptime += 2;
    pollOnce();
    EXPECT_EQ(field->text(), QStringLiteral("客厅电脑"));
}

TEST_F(LiveTest, ActionsAreRefusedWhileTheServiceIsBusyOrStopped)
{
    for (const bool busy : {false, true}) {
        if (busy) {
            install.hold();
            w().bootService();
        } else {
            w().stopService();
            ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
        }
        ASSERT_EQ(w().state().serviceBusy, busy);
        ASSERT_EQ(w().state().serviceStopped, !busy);
        const quint64 generation = w().state().requestGeneration;
        w().disconnect();
        w().connect();
        EXPECT_EQ(w().state().requestGeneration, generation);
        EXPECT_FALSE(w().state().mutating);
    }
    EXPECT_TRUE(server.requests.isEmpty());
    install.release();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
}

TEST_F(LiveTest, RetryStartsTheServiceOrAsksForDetection)
{
    server.setStandingReply(reply(200, documentBody("idle", "", "missing")));
    pollOnce();
    ASSERT_EQ(views().retry->text(), QStringLiteral("重新检测"));
    actAndWait(QStringLiteral("/api/connector/desktop/detect"));
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));

    const qsizetype sent = server.requests.size();
    w().retry();
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting && server.requests.size() == sent + 2; }));
    EXPECT_EQ(server.requests[sent].path, "/api/connector/desktop/detect");
    EXPECT_EQ(server.requests[sent].body, "{}");
    EXPECT_TRUE(install.calls().isEmpty());

    struct Case {
        const char *name;
        std::function<void(ConnectorWindow &)> set;
    };
    const Case starts[] = {
        {"unavailable", [](ConnectorWindow &c) { c.renderUnavailable(); }},
        {"stopped",
         [](ConnectorWindow &c) {
             c.stopService();
             ASSERT_TRUE(waitFor([&] { return !c.state().serviceBusy; }));
             ASSERT_TRUE(c.state().serviceStopped);
         }},
        {"failed to start",
         [this](ConnectorWindow &c) {
             failNextStart();
             c.bootService();
             ASSERT_TRUE(waitFor([&] { return !c.state().serviceBusy; }));
             ASSERT_TRUE(c.state().serviceError.has_value());
             install.script(QStringLiteral("bootstrap"), {0});
         }},
    };
    for (const Case &start : starts) {
        SCOPED_TRACE(start.name);
        install.clearCalls();
        start.set(w());
        const qsizetype before = server.requests.size();
        w().retry();
        EXPECT_TRUE(w().state().serviceBusy);
        EXPECT_FALSE(w().state().serviceStopped);
        ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy && !w().state().requesting; }));
        EXPECT_FALSE(install.calls().isEmpty());
        EXPECT_EQ(server.requests.value(before).method, "GET");
    }
}

TEST_F(LiveTest, ResetPairingAsksFirstOnlyWhenAPhoneIsPaired)
{
    server.setStandingReply(reply(200, documentBody("online", "paired")));
    const auto sheet = [&] { return w().topLevel()->findChild<QMessageBox *>(); };
    const auto press = [&](const QString &title) {
        for (QAbstractButton *button : sheet()->buttons()) {
            if (button->text() == title)
                button->click();
        }
    };

    ASSERT_FALSE(w().state().paired);
    w().resetPairing();
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting; }));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].path, "/api/connector/pairing/reset");
    ASSERT_TRUE(w().state().paired);

    w().resetPairing();
    QMessageBox *question = sheet();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->text(), QStringLiteral("解除手机配对？"));
    EXPECT_EQ(question->informativeText(), QStringLiteral("已配对的手机会断开。你可以用新二维码重新连接。"));
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->buttonRole(question->buttons()[0]), QMessageBox::AcceptRole);
    EXPECT_FALSE(w().state().mutating);
    press(QStringLiteral("取消"));
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(w().state().mutating);
    EXPECT_EQ(server.requests.size(), 2);

    // The gate is applied when the user answers.
    w().resetPairing();
    w().stopService();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    press(QStringLiteral("解除配对"));
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(w().state().mutating);
    EXPECT_EQ(server.requests.size(), 2);
    w().bootService();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy && !w().state().requesting; }));
    ASSERT_TRUE(w().state().paired);

    const qsizetype sent = server.requests.size();
    w().resetPairing();
    press(QStringLiteral("解除配对"));
    EXPECT_TRUE(w().state().mutating);
    ASSERT_TRUE(waitFor([&] { return !w().state().requesting && server.requests.size() == sent + 2; }));
    EXPECT_EQ(server.requests[sent].path, "/api/connector/pairing/reset");
    EXPECT_EQ(server.requests[sent].body, "{}");
}

TEST_F(LiveTest, DownloadOpensOnlyAPlainHttpsPage)
{
    OpenedUrls opened({QStringLiteral("https"), QStringLiteral("http")});
    struct Case {
        std::optional<std::string> page;
        bool opens;
    };
    const Case cases[] = {
        {"https://zorva.example/download", true},
        {"HTTPS://zorva.example/download", true},
        {"http://zorva.example/download", false},
        {"https:///download", false},
        {"https://user@zorva.example/", false},
        {"https://user:secret@zorva.example/", false},
        {std::nullopt, false},
    };
    for (const Case &page : cases) {
        SCOPED_TRACE(page.page.value_or("none"));
        opened.urls.clear();
        DocumentLines lines = idleLines();
        if (page.page)
            lines = withLine(withLine(lines, DocumentLine::UpdateVersion, "2.5.0"), DocumentLine::UpdateUrl, *page.page);
        server.answer(reply(200, QByteArray::fromStdString(joinLines(lines))));
        uptime += 2;
        pollOnce();
        w().downloadUpdate();
        EXPECT_EQ(opened.urls.size(), page.opens ? 1 : 0);
    }
}

TEST_F(LiveTest, OpenBrowserOpensTheConnectorPageInEveryState)
{
    OpenedUrls opened({QStringLiteral("http")});
    w().openBrowser();
    w().stopService();
    ASSERT_TRUE(waitFor([&] { return !w().state().serviceBusy; }));
    w().openBrowser();
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/connect.html").arg(server.port()));
    EXPECT_EQ(opened.urls, (QList<QUrl>{page, page}));
    EXPECT_TRUE(server.requests.isEmpty());
}

namespace {

// A keyboard user's action, and where the focus is once the document that
// follows it is shown.
struct KeyboardAction {
    const char *name;
    std::string before;    // status before
    QPushButton *ConnectorViews::*control;  // focused, then Space; none: Return in the name field
    int answer;            // the action's HTTP status
    std::string after;     // status after
    QPushButton *ConnectorViews::*focusAfter;
};

} // namespace

TEST_F(LiveTest, FocusLostToAnActionGoesToTheControlThatDoesTheNextThing)
{
    const KeyboardAction rows[] = {
        {"Space on 开始连接", "idle", &ConnectorViews::connect, 200, "online", &ConnectorViews::disconnect},
        {"Return in the name field", "idle", nullptr, 200, "connecting", &ConnectorViews::disconnect},
        {"a failed start", "idle", &ConnectorViews::connect, 500, "idle", &ConnectorViews::connect},
        {"Return in the name field, failed", "idle", nullptr, 500, "idle", &ConnectorViews::connect},
        {"Space on 停止远程连接", "online", &ConnectorViews::disconnect, 200, "idle", &ConnectorViews::connect},
        {"Space on 生成新二维码", "online", &ConnectorViews::reset, 200, "online", &ConnectorViews::reset},
    };
    QWidget *window = w().topLevel();
    window->show();
    for (const KeyboardAction &row : rows) {
        SCOPED_TRACE(row.name);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        server.setStandingReply(reply(200, documentBody(row.before)));
        uptime += 2;
        pollOnce();
        QWidget *start = row.control ? static_cast<QWidget *>(views().*row.control) : views().deviceName;
        start->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(start->hasFocus());

        server.answer(reply(row.answer, {}));
        server.setStandingReply(reply(200, documentBody(row.after)));
        QTest::keyClick(window->windowHandle(), row.control ? Qt::Key_Space : Qt::Key_Return);
        ASSERT_TRUE(w().state().mutating);
        ASSERT_TRUE(waitFor([&] { return !w().state().mutating && !w().state().requesting; }));
        EXPECT_EQ(QApplication::focusWidget(), views().*row.focusAfter)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }

    // Moved elsewhere meanwhile, the focus stays where the user put it:
    // another program's window keeps it, and the window's own focus comes
    // back where it was left.
    server.setStandingReply(reply(200, documentBody("idle")));
    uptime += 2;
    pollOnce();
    views().connect->setFocus(Qt::TabFocusReason);
    server.answer({200, {}, {}, ScriptedReply::Framing::Length, true});
    server.setStandingReply(reply(200, documentBody("online")));
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(w().state().mutating);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    server.release();
    ASSERT_TRUE(waitFor([&] { return !w().state().mutating && !w().state().requesting; }));
    EXPECT_TRUE(other.isActiveWindow());
}
