/*
 * Takes a ConnectorWindow through launch, start, minimising and termination against the scripted
 * server. Launching starts the service first and polls once that is done, so most tests go through
 * launchAndStart before they act. The poll timer fires in real time whenever the event loop runs,
 * while the fixture's uptime decides whether a poll is due, so tests move uptime by hand.
 */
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
    // The LiveTest constructor has already filled env by now, as a base is built before the
    // members.
    LaunchTest() : menu(kTitle), launched(env)
    {
        menu.addAction(QStringLiteral("在浏览器中打开"));
        launched.setApplicationMenu(&menu);
        // A standing reply, because the timer may poll more often than a test could script.
        server.setStandingReply({200, documentBody(), {}, ScriptedReply::Framing::Length, false});
    }

    void launchAndStart()
    {
        launched.applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([&] { return !launched.state().serviceBusy && !launched.state().requesting; }));
    }

    // The poll timer that launching made, the controller's only timer.
    QTimer *timer() const { return launched.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly); }

    // Declared before launched, which is given its address, so it is destroyed after it.
    QMenu menu;
    ConnectorWindow launched;
};

TEST_F(LaunchTest, LaunchShowsTheCentredWindowThenStartsTheService)
{
    // Holds the service job back so that the busy state can be observed below.
    install.hold();
    launched.applicationDidFinishLaunching();
    QWidget *window = launched.topLevel();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), kTitle);
    ASSERT_NE(timer(), nullptr);
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 250);
    ASSERT_NE(launched.session().transport(), nullptr);

    // Centred as far as the frame is known before the window is shown.
    const QPoint centre = window->screen()->availableGeometry().center();
    const QSize frame = window->frameGeometry().size() - window->size();
    // The tolerance is the frame's own size plus 1 for integer rounding: a frame adding 2 by 30
    // pixels allows an offset of 33.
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
    // With a bar 22 pixels high the window is fixed at 652 × 580.
    EXPECT_EQ(window->minimumSize(), QSize(652, 558 + bar->height()));
    EXPECT_EQ(window->maximumSize(), window->minimumSize());

    // No poll until the start is done, then one at once.
    EXPECT_TRUE(launched.state().serviceBusy);
    EXPECT_TRUE(server.requests.isEmpty());
    install.release();
    ASSERT_TRUE(waitFor([&] { return !launched.state().serviceBusy; }));
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitFor([&] { return !launched.state().requesting; }));
    EXPECT_EQ(launched.controls().badge->fullText(), QStringLiteral("●  未连接"));
}

TEST_F(LaunchTest, RestoringTheMinimizedWindowPollsAtOnce)
{
    launchAndStart();
    const qsizetype sent = server.requests.size();
    launched.topLevel()->showMinimized();
    // The next poll is not due yet, so the request that follows comes from restoring the window
    // and not from the clock.
    ASSERT_GT(launched.state().nextPoll, uptime);
    launched.topLevel()->showNormal();
    EXPECT_TRUE(launched.state().requesting);
    ASSERT_TRUE(waitForRequests(sent + 1));
    ASSERT_TRUE(waitFor([&] { return !launched.state().requesting; }));

    // Minimised, even a due poll waits.
    launched.topLevel()->showMinimized();
    uptime += 2;
    launched.tick();
    EXPECT_FALSE(launched.state().requesting);
}

TEST_F(LaunchTest, TheWindowIsNeverMaximised)
{
    launchAndStart();
    QWidget *window = launched.topLevel();
    const QSize size = window->size();
    for (const Qt::WindowState enlarged : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        window->setWindowState(enlarged);
        // Gives the event loop time to deliver the state change and whatever the window does in
        // answer.
        QTest::qWait(50);
        EXPECT_EQ(window->windowState(), Qt::WindowNoState) << enlarged;
        EXPECT_EQ(window->size(), size);
    }
}

TEST_F(LaunchTest, TerminationStopsTheTimerAndDropsTheRequestInFlight)
{
    launchAndStart();
    const qsizetype index = server.requests.size();
    // Held until server.release(), so the request is still open when the application terminates.
    server.answer({200, documentBody("online"), {}, ScriptedReply::Framing::Length, true});
    uptime += 2;
    launched.tick();
    ASSERT_TRUE(waitForRequests(index + 1));

    launched.applicationWillTerminate();
    EXPECT_FALSE(timer()->isActive());
    ASSERT_TRUE(waitFor([&] { return server.deliveries[index].peerClosed; }));
    server.release();
    QTest::qWait(50);
    // Still set because the dropped answer was never handled; the badge likewise ignores the
    // "online" document.
    EXPECT_TRUE(launched.state().requesting);
    EXPECT_EQ(launched.controls().badge->fullText(), QStringLiteral("●  未连接"));
}
