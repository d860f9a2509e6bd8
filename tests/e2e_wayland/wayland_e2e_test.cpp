#include "connect_flow.h"
#include "running_app.h"
#include "sway_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <thread>

using namespace std::chrono_literals;

// The program as a Wayland client of a real compositor: sway, headless.
namespace {

constexpr int kContentHeight = 558;
// other-window's title.
const QString kOtherTitle = QStringLiteral("zorva-e2e-other");

// A fresh user with the program's bundle, and their sway.
class WaylandEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "creates an unprivileged user, which takes root";
        if (const std::optional<QString> missing = SwaySession::missingTool())
            GTEST_SKIP() << missing->toStdString();
        ASSERT_FALSE(connectorAnswers()) << "port " << kConnectorPort << " on 127.0.0.1 is already taken";
        const std::optional<QString> problem = UnprivilegedUser::prepare(user);
        ASSERT_FALSE(problem) << problem->toStdString();
        const std::optional<QString> copy = user.copyIn(qEnvironmentVariable("ZORVA_BUNDLE_DIR"), QStringLiteral("Zorva.bundle"));
        ASSERT_TRUE(copy);
        executable = *copy + QStringLiteral("/bin/zorva-connector");
        cleanup.emplace(UserCleanup {user, executable});
        // The workbench's folder: with it the connector reports the workbench found.
        ASSERT_EQ(user.run({QStringLiteral("mkdir"), user.home() + QStringLiteral("/.zorva")}).status, 0);
        session.emplace(user);
        // Where sway cannot run at all (no shared memory, a kernel without
        // what wlroots needs) the group has nothing to test.
        if (const std::optional<QString> failure = session->start())
            GTEST_SKIP() << "sway cannot start here: " << failure->toStdString();
    }

    // The program, launched as from the desktop's launcher with extra variables.
    std::unique_ptr<RunningApp> launch(const QStringList &environment = {})
    {
        return std::make_unique<RunningApp>(user, executable, session->clientEnvironment() + environment);
    }

    std::optional<QJsonObject> waitForWindow(const QString &title, RunningApp &app)
    {
        std::optional<QJsonObject> window;
        EXPECT_TRUE(eventually([&] { return (window = session->findWindow(title)).has_value(); }, 40s))
            << "no window " << title.toStdString() << "; the program said:\n" << app.errors().toStdString();
        return window;
    }

    // The top-left corner of the window's content on the layout, below its menu bar.
    QPoint contentOrigin()
    {
        const std::optional<QJsonObject> window = session->findWindow(kWindowTitle);
        if (!window)
            return {};
        const QRect frame = SwaySession::rect(*window, "rect");
        const QRect inside = SwaySession::rect(*window, "window_rect");
        return frame.topLeft() + inside.topLeft() + QPoint(0, inside.height() - kContentHeight);
    }

    // Another program's window, tiled behind the floating one, to switch to.
    std::unique_ptr<RunningApp> otherWindow()
    {
        const std::optional<QString> program = user.copyIn(QStringLiteral(ZORVA_OTHER_WINDOW), QStringLiteral("other-window"));
        if (!program)
            return nullptr;
        auto other = std::make_unique<RunningApp>(user, *program, session->clientEnvironment());
        return waitForWindow(kOtherTitle, *other) ? std::move(other) : nullptr;
    }

    void focus(const QString &title)
    {
        session->swaymsg({QStringLiteral("[title=%1]").arg(title), QStringLiteral("focus")});
        EXPECT_TRUE(eventually([&] { return windowFocused(title); }, 10s)) << title.toStdString();
    }

    bool windowFocused(const QString &title)
    {
        const std::optional<QJsonObject> window = session->findWindow(title);
        return window && window->value(QStringLiteral("focused")).toBool();
    }

    // Whatever the connector last saved as the computer's name.
    QString savedName()
    {
        QFile saved(user.home() + QStringLiteral("/.zorva-mobile/connector/state.json"));
        if (!saved.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("deviceName")).toString();
    }

    UnprivilegedUser user;
    QString executable;
    std::optional<UserCleanup> cleanup;
    std::optional<SwaySession> session;
};

// What zbarimg reads from the QR codes of image; empty when it finds none.
QString decodedQr(const QImage &image)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("qr.png"));
    if (!image.save(path))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    zbar.waitForFinished(20000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Keeps the screenshot beside the test's build, for a person to look at.
void keep(const QImage &screen, const QString &name)
{
    screen.save(QDir::current().filePath(QStringLiteral("wayland-%1.png").arg(name)));
}

} // namespace

TEST_F(WaylandEndToEnd, MapsAtItsSizeConnectsShowsAReadableCodeAtEveryScaleAndQuits)
{
    const std::unique_ptr<RunningApp> app = launch();
    const std::optional<QJsonObject> window = waitForWindow(kWindowTitle, *app);
    ASSERT_TRUE(window);
    // One size, shown whole in the middle of the output: sway floats a
    // window that cannot be resized.
    const QRect surface = SwaySession::rect(*window, "window_rect");
    EXPECT_EQ(surface.width(), 652);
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

// One click into the name field of the inactive window, then the name typed
// and Return: whatever was focused inside the window before, the name typed
// is the one the connector gets. Tried once, not until it lands.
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
    ASSERT_TRUE(eventually([] { return desktopLines().value(3) == "ready"; }, 30s))
        << "the connector did not come up with the workbench found";
    const QPoint content = contentOrigin();
    // The window's next poll shows the workbench found and frees the controls.
    std::this_thread::sleep_for(3s);

    struct Row {
        const char *before;
        std::function<void()> prepare;
        QString name;
    };
    const Row rows[] = {
        {"a fresh window, nothing inside focused yet", [] {}, QStringLiteral("wl-fresh")},
        {"the focus left on the connection-service box",
         [&] {
             focus(kWindowTitle);
             session->click(content + kProviderBox.center());
             session->press(QStringLiteral("Escape"));
         },
         QStringLiteral("wl-combo")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.before);
        row.prepare();
        focus(kOtherTitle);
        session->click(content + kNameField.center());
        session->selectAllAndType(row.name);
        session->press(QStringLiteral("Return"));
        EXPECT_TRUE(eventually([&] { return savedName() == row.name; }, 10s))
            << "the connector saved \"" << savedName().toStdString() << '"';

        // Stopped again, so the field is free for the next row; the stop
        // button takes the connect button's place once the window shows online.
        ASSERT_TRUE(eventually([] { return desktopLines().value(1) == "online"; }, 20s));
        const auto stopped = [&] {
            session->click(content + kConnectButton.center());
            return eventually([] { return desktopLines().value(1) == "idle"; }, 3s);
        };
        ASSERT_TRUE(eventually(stopped, 20s));
        std::this_thread::sleep_for(1s);
    }
}

TEST_F(WaylandEndToEnd, RelaunchWithATokenFocusesTheWindow)
{
    const std::unique_ptr<RunningApp> app = launch();
    ASSERT_TRUE(waitForWindow(kWindowTitle, *app));
    const std::unique_ptr<RunningApp> other = otherWindow();
    ASSERT_TRUE(other);

    // A launcher's second launch: it hands over and ends, and the open
    // window takes the focus with the launcher's token, given as the token
    // or, as GNOME does, as the startup id alone.
    for (const QString &variable : {QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("DESKTOP_STARTUP_ID")}) {
        SCOPED_TRACE(variable.toStdString());
        focus(kOtherTitle);
        const QString token = session->activationToken();
        ASSERT_FALSE(token.isEmpty());
        const std::unique_ptr<RunningApp> again = launch({variable + u'=' + token});
        ASSERT_TRUE(again->ended(20));
        EXPECT_EQ(again->exitCode(), 0) << again->errors().toStdString();
        EXPECT_TRUE(eventually([&] { return windowFocused(kWindowTitle); }, 10s))
            << "the window did not take the focus; the program said:\n" << app->errors().toStdString();
    }
    EXPECT_FALSE(app->ended(0));
}

TEST_F(WaylandEndToEnd, FollowsTheDesktopsDarkPreferenceLive)
{
    // The desktop's portal, light to begin with.
    const std::optional<QString> portalProgram =
        user.copyIn(QStringLiteral(ZORVA_APPEARANCE_PORTAL), QStringLiteral("appearance-portal"));
    ASSERT_TRUE(portalProgram);
    QProcess portal;
    session->startClient(portal, *portalProgram);
    ASSERT_TRUE(portal.waitForReadyRead(20000) && portal.readLine().trimmed() == "ready") << "the portal did not start";
    // No event loop runs here to pass the portal its lines.
    const auto setPreference = [&](const char *line) { portal.write(line); portal.waitForBytesWritten(); };
    setPreference("2\n");

    const std::unique_ptr<RunningApp> app = launch();
    ASSERT_TRUE(waitForWindow(kWindowTitle, *app));
    QImage screen;
    // The canvas beside the left card.
    const auto canvasLightness = [&] {
        screen = session->screenshot();
        return screen.isNull() ? -1 : screen.pixelColor(contentOrigin() + QPoint(8, 80)).lightness();
    };
    EXPECT_TRUE(eventually([&] { return canvasLightness() > 150; }, 20s)) << "not light at the start";

    // The person turns the desktop dark, and back, while the window is open.
    setPreference("1\n");
    EXPECT_TRUE(eventually([&] { return canvasLightness() >= 0 && canvasLightness() < 100; }, 10s)) << "not dark";
    keep(screen, QStringLiteral("dark"));
    setPreference("2\n");
    EXPECT_TRUE(eventually([&] { return canvasLightness() > 150; }, 10s)) << "not light again";
    portal.closeWriteChannel();
    portal.waitForFinished(5000);
}
