#include "live_fixture.h"

#include "connector_canvas.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace {

const QString kTitle = QStringLiteral("Zorva 随行连接器");

} // namespace

// A second controller that goes through the whole launch, beside the
// fixture's own, which stays unlaunched.
class LaunchTest : public LiveTest {
protected:
    LaunchTest() : menu(kTitle), launched(env)
    {
        menu.addAction(QStringLiteral("在浏览器中打开"));
        launched.applicationMenu = &menu;
        server.setStandingReply({200, documentBody(), {}, ScriptedReply::Framing::Length, false});
    }

    void launchAndStart()
    {
        launched.applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([&] { return !launched.serviceBusy && !launched.requesting; }));
    }

    QMenu menu;
    ConnectorWindow launched;
};

TEST_F(LaunchTest, LaunchShowsTheCentredWindowThenStartsTheService)
{
    install.hold();
    launched.applicationDidFinishLaunching();
    QWidget *window = launched.window.get();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), kTitle);
    ASSERT_NE(launched.timer, nullptr);
    EXPECT_TRUE(launched.timer->isActive());
    EXPECT_EQ(launched.timer->interval(), 250);
    ASSERT_NE(launched.session, nullptr);

    // Centred as far as the frame is known before the window is shown.
    const QPoint centre = window->screen()->availableGeometry().center();
    const QSize frame = window->frameGeometry().size() - window->size();
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), frame.width() + frame.height() + 1);

    // The menu sits above the content, which keeps its size and places.
    auto *bar = window->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), kTitle);
    EXPECT_EQ(bar->actions()[0]->menu(), &menu);
    auto *canvas = window->findChild<ConnectorCanvas *>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->geometry(), QRect(0, bar->height(), 652, 558));
    EXPECT_GT(bar->height(), 0);
    EXPECT_EQ(window->minimumSize(), QSize(652, 558 + bar->height()));
    EXPECT_EQ(window->maximumSize(), window->minimumSize());

    // No poll until the start is done, then one at once.
    EXPECT_TRUE(launched.serviceBusy);
    EXPECT_TRUE(server.requests.isEmpty());
    install.release();
    ASSERT_TRUE(waitFor([&] { return !launched.serviceBusy; }));
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitFor([&] { return !launched.requesting; }));
    EXPECT_EQ(launched.views.badge->fullText(), QStringLiteral("●  未连接"));
}

TEST_F(LaunchTest, RestoringTheMinimizedWindowPollsAtOnce)
{
    launchAndStart();
    const qsizetype sent = server.requests.size();
    launched.window->showMinimized();
    launched.nextPoll = 0;
    launched.tick();
    EXPECT_FALSE(launched.requesting);

    launched.nextPoll = uptime + 1000;
    launched.window->showNormal();
    EXPECT_TRUE(launched.requesting);
    ASSERT_TRUE(waitForRequests(sent + 1));
}

TEST_F(LaunchTest, TheWindowIsNeverMaximised)
{
    launchAndStart();
    QWidget *window = launched.window.get();
    const QSize size = window->size();
    for (const Qt::WindowState enlarged : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        window->setWindowState(enlarged);
        QTest::qWait(50);
        EXPECT_EQ(window->windowState(), Qt::WindowNoState) << enlarged;
        EXPECT_EQ(window->size(), size);
    }
}

TEST_F(LaunchTest, TerminationStopsTheTimerAndDropsTheRequestInFlight)
{
    launchAndStart();
    const qsizetype index = server.requests.size();
    server.answer({200, documentBody("online"), {}, ScriptedReply::Framing::Length, true});
    launched.nextPoll = 0;
    launched.tick();
    ASSERT_TRUE(waitForRequests(index + 1));

    launched.applicationWillTerminate();
    EXPECT_FALSE(launched.timer->isActive());
    ASSERT_TRUE(waitFor([&] { return server.deliveries[index].peerClosed; }));
    server.release();
    QTest::qWait(50);
    EXPECT_TRUE(launched.requesting);
    EXPECT_EQ(launched.views.badge->fullText(), QStringLiteral("●  未连接"));
}
