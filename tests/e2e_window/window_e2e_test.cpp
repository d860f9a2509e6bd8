/*
 * Walks one installed copy of the program through its whole life on a virtual display: launch,
 * connect, quit, relaunch, stop the service and quit again. The steps build on each other, since
 * the account, the display and the background connector outlive the first window. Results are
 * checked from outside, through the connector's HTTP replies, its saved state file and the pixels
 * on screen.
 */
#include "connect_flow.h"
#include "result_print.h"
#include "running_app.h"
#include "x_display.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

TEST(WindowEndToEnd, ConnectsShowsTheCodeQuitsAndStopsTheService)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    for (const char *tool : {"Xvfb", "xdotool", "import", "setpriv"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool << " is missing";
    // A connector already on this port would answer the polls below in place of the one the window
    // starts.
    ASSERT_FALSE(connectorAnswers()) << "port " << kConnectorPort << " on 127.0.0.1 is already taken";

    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    const InstalledBundle bundle(user);
    ASSERT_EQ(bundle.installed(), Result<void>());
    const QString executable = bundle.executable();
    // The workbench's folder: with it the connector reports the workbench found.
    ASSERT_EQ(user.run({QStringLiteral("mkdir"), user.home() + QStringLiteral("/.zorva")}).status, 0);
    XDisplay display;
    const std::optional<QString> noDisplay = display.start();
    ASSERT_FALSE(noDisplay) << noDisplay->toStdString();

    // Launch: the window comes up centred and starts the service.
    std::optional<RunningApp> app(std::in_place, user, executable, display.name());
    std::optional<QString> window;
    // Each try assigns window, so once this passes it holds the id and can be dereferenced.
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40s))
        << "no window; the program said:\n" << app->errors().toStdString();
    const QRect frame = display.geometry(*window);
    ASSERT_EQ(frame.width(), 652);
    ASSERT_GE(frame.height(), 558);
    // QRect::center() rounds down: 652 pixels centred on a 1024 wide screen span 186 to 837, whose
    // centre comes out as 511, hence the tolerance of 1.
    EXPECT_NEAR(frame.center().x(), 512, 1);
    EXPECT_NEAR(frame.center().y(), 384, 1);
    // The content is the bottom 558 pixels; any extra height lies above it. A frame 580 high puts
    // the content 22 pixels down.
    const QPoint content = frame.topLeft() + QPoint(0, frame.height() - 558);
    ASSERT_TRUE(eventually([] { const QList<QByteArray> lines = desktopLines(); return lines.value(3) == "ready"; }, 20s))
        << "the connector did not come up with the workbench found";
    // The code's area must start out nearly blank, or the later check for dark pixels would prove
    // nothing.
    EXPECT_LT(darkShare(display.screenshot(), kQrView.translated(content)), 0.01);

    ASSERT_TRUE(connectAs(display, content, user, QStringLiteral("e2e-desk")))
        << "the click on 开始连接 never reached the connector";
    QFile saved(user.home() + QStringLiteral("/.zorva-mobile/connector/state.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject settings = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(settings.value(QStringLiteral("deviceName")).toString(), QStringLiteral("e2e-desk"));
    EXPECT_EQ(settings.value(QStringLiteral("relayProvider")).toString(), QStringLiteral("marrowfin"));

    // The connector goes online with a code, and the window draws it.
    ASSERT_TRUE(eventually([] { return desktopLines().value(7) == "code"; }, 20s));
    // The connector reports the code before the window has necessarily drawn it, so the screenshot
    // is polled too.
    EXPECT_TRUE(eventually([&] { return darkShare(display.screenshot(), kQrView.translated(content)) > 0.2; }, 10s))
        << "no QR code on screen";

    // Quitting ends the window only; the connector goes on answering.
    display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
    // The key goes to whichever window has the focus, so the focus has to be set first.
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(app->ended(15));
    EXPECT_EQ(app->exitCode(), 0) << "the program said:\n" << app->errors().toStdString();
    EXPECT_TRUE(connectorAnswers());

    // Started again, the window's menu item 停止后台服务 stops the service.
    app.emplace(user, executable, display.name());
    // The relaunch creates a new window, so the id from the first run must be looked up again.
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40s))
        << "no window after the relaunch; the program said:\n" << app->errors().toStdString();
    const QRect again = display.geometry(*window);
    // Half the height above the content is the middle of the menu bar: 11 pixels down when the
    // window is 580 high.
    const QPoint menuTitle = again.topLeft() + QPoint(40, (again.height() - 558) / 2);
    // The menu opens on the click; its second item is chosen by keyboard. A
    // menu that was not open yet when the keys came is simply opened again.
    const auto stopFromMenu = [&] {
        // Closes a menu left open by an earlier try, which the click could otherwise close instead
        // of open.
        display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        display.click(menuTitle);
        QThread::msleep(500);
        display.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        return eventually([] { return !connectorAnswers(); }, 10s);
    };
    EXPECT_TRUE(eventually(stopFromMenu, 40s)) << "the connector still answers";

    display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(app->ended(15));
    EXPECT_EQ(app->exitCode(), 0) << "the program said:\n" << app->errors().toStdString();
    // The service must still be stopped after the window has gone.
    EXPECT_FALSE(connectorAnswers());
}
