#pragma once

#include "result_print.h"
#include "running_app.h"
#include "window_frames.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

// other-window's title.
inline const QString kOtherTitle = QStringLiteral("zorva-e2e-other");
// The window's fixed width, and its content's height below its menu bar.
constexpr int kWindowWidth = 652;
constexpr int kContentHeight = 558;
// Between a click and the first key a person types after it.
constexpr auto kHandToTheKeys = std::chrono::milliseconds(500);

// What zbarimg reads from the QR codes of image; empty when it finds none.
inline QString decodedQr(const QImage &image)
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

// A fresh user with the program's bundle and a desktop session of theirs,
// started by the test: Session names what is missing (missingTool), starts
// (start), tells its clients' environment (clientEnvironment), finds a window
// by its title (findWindow), and clicks, types, presses a key and takes
// screenshots as a person would (click, selectAllAndType, press, screenshot).
template <typename Session>
class DesktopEndToEnd : public ::testing::Test {
protected:
    using Window = typename decltype(std::declval<Session &>().findWindow(QString()))::value_type;

    explicit DesktopEndToEnd(const char *desktop) : desktop(desktop) {}

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "creates an unprivileged user, which takes root";
        if (const std::optional<QString> missing = Session::missingTool())
            GTEST_SKIP() << missing->toStdString();
        ASSERT_FALSE(connectorAnswers()) << "port " << kConnectorPort << " on 127.0.0.1 is already taken";
        ASSERT_EQ(user.prepare(), Result<void>());
        bundle.emplace(user);
        ASSERT_EQ(bundle->installed(), Result<void>());
        executable = bundle->executable();
        // The workbench's folder: with it the connector reports the workbench found.
        ASSERT_EQ(user.run({QStringLiteral("mkdir"), user.home() + QStringLiteral("/.zorva")}).status, 0);
        session.emplace(user);
        // Where the compositor cannot run at all (no shared memory, a kernel
        // without what it needs) the group has nothing to test.
        if (const std::optional<QString> failure = session->start())
            GTEST_SKIP() << desktop << " cannot start here: " << failure->toStdString();
    }

    // The program, launched as from the desktop's launcher with extra variables.
    std::unique_ptr<RunningApp> launch(const QStringList &environment = {})
    {
        return std::make_unique<RunningApp>(user, executable, session->clientEnvironment() + environment);
    }

    std::optional<Window> waitForWindow(const QString &title, RunningApp &app)
    {
        std::optional<Window> window;
        EXPECT_TRUE(eventually([&] { return (window = session->findWindow(title)).has_value(); }, std::chrono::seconds(40)))
            << "no window " << title.toStdString() << " on " << desktop << "; the program said:\n"
            << app.errors().toStdString();
        return window;
    }

    // The top-left corner of the program's window's content on the layout, below its menu bar.
    virtual QPoint contentOrigin() = 0;
    // The window titled title takes the focus, as the person switches to it.
    virtual void focus(const QString &title) = 0;

    // Whether the window titled title has the keyboard focus.
    virtual bool windowFocused(const QString &title) = 0;

    // A launcher's second launch, while the person works in another window:
    // it hands over and ends, and the open window takes the focus with the
    // launcher's token from the compositor, given as the token or, as GNOME
    // does, as the startup id alone.
    void expectARelaunchWithATokenToFocusTheWindow()
    {
        const std::unique_ptr<RunningApp> app = launch();
        ASSERT_TRUE(waitForWindow(kWindowTitle, *app));
        const std::unique_ptr<RunningApp> other = otherWindow();
        ASSERT_TRUE(other);
        for (const QString &variable : {QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("DESKTOP_STARTUP_ID")}) {
            SCOPED_TRACE(variable.toStdString());
            focus(kOtherTitle);
            const QString token = session->activationToken();
            ASSERT_FALSE(token.isEmpty());
            const std::unique_ptr<RunningApp> again = launch({variable + u'=' + token});
            ASSERT_TRUE(again->ended(20));
            EXPECT_EQ(again->exitCode(), 0) << again->errors().toStdString();
            EXPECT_TRUE(eventually([&] { return windowFocused(kWindowTitle); }, std::chrono::seconds(10)))
                << "the window did not take the focus; the program said:\n" << app->errors().toStdString();
        }
        EXPECT_FALSE(app->ended(0));
    }

    // From the other program's window, one click into the name field of the
    // program's, then a name typed and Return, tried once, not until it
    // lands: whatever was focused inside the window before (nothing yet, or
    // the connection-service box), the name typed is the one the connector
    // gets, and the code on screen then reads as its pairing link.
    void expectTheFirstClickIntoTheNameFieldToCount()
    {
        ASSERT_TRUE(eventually([] { return desktopLines().value(3) == "ready"; }, std::chrono::seconds(30)))
            << "the connector did not come up with the workbench found";
        const QPoint content = contentOrigin();
        // The window's next poll shows the workbench found and frees the controls.
        std::this_thread::sleep_for(std::chrono::seconds(3));

        struct Row {
            const char *before;
            std::function<void()> prepare;
            QString which;
        };
        const Row rows[] = {
            {"a fresh window, nothing inside focused yet", [] {}, QStringLiteral("fresh")},
            {"the focus left on the connection-service box",
             [&] {
                 focus(kWindowTitle);
                 session->click(content + kProviderBox.center());
                 session->press(QStringLiteral("Escape"));
             },
             QStringLiteral("combo")},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.before);
            const QString name = QLatin1String(desktop) + u'-' + row.which;
            row.prepare();
            focus(kOtherTitle);
            session->click(content + kNameField.center());
            // The hand goes from the pointer to the keys.
            std::this_thread::sleep_for(kHandToTheKeys);
            session->selectAllAndType(name);
            session->press(QStringLiteral("Return"));
            EXPECT_TRUE(eventually([&] { return savedName() == name; }, std::chrono::seconds(10)))
                << "the connector saved \"" << savedName().toStdString() << '"';
            ASSERT_TRUE(eventually([] { return desktopLines().value(7) == "code"; }, std::chrono::seconds(20)));
            expectTheCodeToRead(QStringLiteral("name=") + name, row.which);

            // Stopped again, so the field is free for the next row; the stop
            // button takes the connect button's place once the window shows online.
            ASSERT_TRUE(eventually([] { return desktopLines().value(1) == "online"; }, std::chrono::seconds(20)));
            const auto stopped = [&] {
                session->click(content + kConnectButton.center());
                return eventually([] { return desktopLines().value(1) == "idle"; }, std::chrono::seconds(3));
            };
            ASSERT_TRUE(eventually(stopped, std::chrono::seconds(20)));
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }

    // The code on screen reads as the connector's pairing link, holding
    // part; the screen is kept as name.
    void expectTheCodeToRead(const QString &part, const QString &name)
    {
        QImage screen;
        QString link;
        const auto readable = [&] {
            screen = session->screenshot();
            link = decodedQr(screen);
            return link.contains(QStringLiteral("code=") + QString::fromUtf8(desktopLines().value(9)));
        };
        EXPECT_TRUE(eventually(readable, std::chrono::seconds(20))) << "zbarimg read \"" << link.toStdString() << '"';
        EXPECT_TRUE(link.contains(part)) << link.toStdString();
        keep(screen, name);
    }

    // The shown window follows the desktop's preference, light to begin
    // with, as setDark (true: dark) changes it while the window is open.
    void expectTheWindowToFollowTheDarkPreference(const std::function<bool(bool)> &setDark)
    {
        QImage screen;
        // The canvas beside the left card.
        const auto canvasLightness = [&] {
            screen = session->screenshot();
            return screen.isNull() ? -1 : screen.pixelColor(contentOrigin() + QPoint(8, 80)).lightness();
        };
        EXPECT_TRUE(eventually([&] { return canvasLightness() > 150; }, std::chrono::seconds(20))) << "not light at the start";
        ASSERT_TRUE(setDark(true));
        EXPECT_TRUE(eventually([&] { return canvasLightness() >= 0 && canvasLightness() < 100; }, std::chrono::seconds(10)))
            << "not dark";
        keep(screen, QStringLiteral("dark"));
        ASSERT_TRUE(setDark(false));
        EXPECT_TRUE(eventually([&] { return canvasLightness() > 150; }, std::chrono::seconds(10))) << "not light again";
    }

    // Another program's window to switch to.
    std::unique_ptr<RunningApp> otherWindow()
    {
        const Result<QString> program = user.copyIn(QStringLiteral(ZORVA_OTHER_WINDOW), QStringLiteral("other-window"));
        if (!program.has_value())
            return nullptr;
        auto other = std::make_unique<RunningApp>(user, program.value(), session->clientEnvironment());
        return waitForWindow(kOtherTitle, *other) ? std::move(other) : nullptr;
    }

    // Whatever the connector last saved as the computer's name.
    QString savedName() const
    {
        QFile saved(user.home() + QStringLiteral("/.zorva-mobile/connector/state.json"));
        if (!saved.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("deviceName")).toString();
    }

    // Keeps the screenshot beside the test's build, for a person to look at.
    void keep(const QImage &screen, const QString &name) const
    {
        screen.save(QDir::current().filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(desktop), name)));
    }

    const char *desktop;
    TestAccount user;
    QString executable;
    std::optional<InstalledBundle> bundle;
    std::optional<Session> session;
};
