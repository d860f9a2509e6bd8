#include "desktop_end_to_end.h"
#include "sway_session.h"

#include <QJsonObject>

using namespace std::chrono_literals;

// The program as a Wayland client of a real compositor: sway, headless.
namespace {

// A fresh user with the program's bundle, and their sway.
class WaylandEndToEnd : public DesktopEndToEnd<SwaySession> {
protected:
    WaylandEndToEnd() : DesktopEndToEnd("sway") {}

    // The top-left corner of the window's content on the layout, below its menu bar.
    QPoint contentOrigin() override
    {
        const std::optional<QJsonObject> window = session->findWindow(kWindowTitle);
        if (!window)
            return {};
        const QRect frame = SwaySession::rect(*window, "rect");
        const QRect inside = SwaySession::rect(*window, "window_rect");
        return frame.topLeft() + inside.topLeft() + QPoint(0, inside.height() - kContentHeight);
    }

    void focus(const QString &title) override
    {
        session->swaymsg({QStringLiteral("[title=%1]").arg(title), QStringLiteral("focus")});
        EXPECT_TRUE(eventually([&] { return windowFocused(title); }, 10s)) << title.toStdString();
    }

    bool windowFocused(const QString &title) override
    {
        const std::optional<QJsonObject> window = session->findWindow(title);
        return window && window->value(QStringLiteral("focused")).toBool();
    }
};

} // namespace

TEST_F(WaylandEndToEnd, MapsAtItsSizeConnectsShowsAReadableCodeAtEveryScaleAndQuits)
{
    const std::unique_ptr<RunningApp> app = launch();
    const std::optional<QJsonObject> window = waitForWindow(kWindowTitle, *app);
    ASSERT_TRUE(window);
    // One size, shown whole in the middle of the output: sway floats a
    // window that cannot be resized.
    const QRect surface = SwaySession::rect(*window, "window_rect");
    EXPECT_EQ(surface.width(), kWindowWidth);
    EXPECT_GE(surface.height(), kContentHeight);
    EXPECT_TRUE(window->value(QStringLiteral("type")).toString() == u"floating_con");
    const QRect frame = SwaySession::rect(*window, "rect");
    EXPECT_NEAR(frame.center().x(), 640, 2);
    EXPECT_NEAR(frame.center().y(), 400, 40);
    ASSERT_TRUE(eventually([] { return desktopLines().value(3) == "ready"; }, 30s))
        << "the connector did not come up with the workbench found";

    // From another program's window, the first click into the name field
    // counts: the compositor activates the window before the click arrives,
    // and the name typed then goes into the field. Then a click on 开始连接.
    const std::unique_ptr<RunningApp> other = otherWindow();
    ASSERT_TRUE(other);
    const QPoint content = contentOrigin();
    const auto connect = [&] {
        focus(kOtherTitle);
        session->click(content + kNameField.center());
        session->selectAllAndType(QStringLiteral("wl-desk"));
        session->click(content + kConnectButton.center());
        return eventually([&] { return savedName() == u"wl-desk"; }, 3s);
    };
    ASSERT_TRUE(eventually(connect, 40s)) << "the name never reached the connector; it saved "
                                          << savedName().toStdString();
    ASSERT_TRUE(eventually([] { return desktopLines().value(7) == "code"; }, 20s));

    // At every scale a person may choose, the code on screen reads as the
    // connector's pairing link.
    for (const double scale : {1.0, 1.25, 1.5, 1.75}) {
        session->setScale(scale);
        QImage screen;
        QString link;
        const auto readable = [&] {
            screen = session->screenshot();
            link = decodedQr(screen);
            return screen.width() == qRound(1280 * scale)
                && link.contains(QStringLiteral("code=") + QString::fromUtf8(desktopLines().value(9)));
        };
        EXPECT_TRUE(eventually(readable, 20s)) << "at scale " << scale << " zbarimg read \"" << link.toStdString() << '"';
        EXPECT_TRUE(link.contains(QStringLiteral("name=wl-desk"))) << link.toStdString();
        keep(screen, QString::number(scale));
    }
    session->setScale(1);

    // The compositor's close request, as from a title bar's button: the
    // program ends, the connector goes on answering.
    session->swaymsg({QStringLiteral("[con_id=%1]").arg(window->value(QStringLiteral("id")).toInt()), QStringLiteral("kill")});
    ASSERT_TRUE(app->ended(15));
    EXPECT_EQ(app->exitCode(), 0) << "the program said:\n" << app->errors().toStdString();
    EXPECT_TRUE(connectorAnswers());
}

TEST_F(WaylandEndToEnd, FirstClickIntoTheNameFieldCounts)
{
    // The window maps behind the other program's without ever being
    // activated, so nothing inside it has had the focus.
    const std::unique_ptr<RunningApp> other = otherWindow();
    ASSERT_TRUE(other);
    session->swaymsg({QStringLiteral("no_focus [title=\"^Zorva\"]")});
    const std::unique_ptr<RunningApp> app = launch();
    ASSERT_TRUE(waitForWindow(kWindowTitle, *app));
    EXPECT_TRUE(windowFocused(kOtherTitle));
    expectTheFirstClickIntoTheNameFieldToCount();
}

TEST_F(WaylandEndToEnd, RelaunchWithATokenFocusesTheWindow)
{
    expectARelaunchWithATokenToFocusTheWindow();
}

TEST_F(WaylandEndToEnd, FollowsTheDesktopsDarkPreferenceLive)
{
    // The desktop's portal, light to begin with.
    const Result<QString> portalProgram =
        user.copyIn(QStringLiteral(ZORVA_APPEARANCE_PORTAL), QStringLiteral("appearance-portal"));
    ASSERT_TRUE(portalProgram.has_value()) << portalProgram.error().toStdString();
    QProcess portal;
    session->startClient(portal, portalProgram.value());
    ASSERT_TRUE(portal.waitForReadyRead(20000) && portal.readLine().trimmed() == "ready") << "the portal did not start";
    // No event loop runs here to pass the portal its lines.
    const auto setPreference = [&](const char *line) { return portal.write(line) > 0 && portal.waitForBytesWritten(); };
    setPreference("2\n");

    const std::unique_ptr<RunningApp> app = launch();
    ASSERT_TRUE(waitForWindow(kWindowTitle, *app));
    expectTheWindowToFollowTheDarkPreference([&](bool dark) { return setPreference(dark ? "1\n" : "2\n"); });
    portal.closeWriteChannel();
    portal.waitForFinished(5000);
}
