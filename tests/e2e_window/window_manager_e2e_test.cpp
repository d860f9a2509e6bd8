#include "owner_only_file.h"
#include "plist_file.h"
#include "result_print.h"
#include "running_app.h"
#include "startup_messages.h"
#include "x_display.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

using namespace std::chrono_literals;

// The program under openbox, a real window manager, which frames, moves,
// minimises and closes windows as a desktop does; a bare X server does none
// of that.
namespace {

const QRect kConnectButton(324 + 14, 92 + 222, 276, 32);

// A window of another program to switch to: ImageMagick's viewer.
class OtherWindow {
public:
    explicit OtherWindow(const QString &display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        viewer.setProcessEnvironment(environment);
        viewer.setStandardOutputFile(QProcess::nullDevice());
        viewer.setStandardErrorFile(QProcess::nullDevice());
        viewer.start(QStringLiteral("display"), {QStringLiteral("-title"), kTitle, QStringLiteral("-size"),
                                                 QStringLiteral("200x200"), QStringLiteral("xc:white")});
    }
    ~OtherWindow()
    {
        viewer.kill();
        viewer.waitForFinished(5000);
    }

    static inline const QString kTitle = QStringLiteral("zorva-e2e-other");

private:
    QProcess viewer;
};

// The requests the connector has logged for path.
qsizetype loggedRequests(const QString &log, const QByteArray &line)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count(line) : 0;
}

// What xprop prints for the named properties of window.
QString windowProperties(const QString &display, const QString &window, const QStringList &names)
{
    QProcess xprop;
    xprop.setStandardErrorFile(QProcess::nullDevice());
    xprop.start(QStringLiteral("xprop"), QStringList{QStringLiteral("-display"), display, QStringLiteral("-id"), window} + names);
    return xprop.waitForFinished(20000) ? QString::fromUtf8(xprop.readAllStandardOutput()) : QString();
}

// The first match's captures of pattern in text, with the whole match first.
QStringList captured(const QString &text, const QString &pattern)
{
    return QRegularExpression(pattern).match(text).capturedTexts();
}

// The display with openbox managing it; a description of the problem on failure.
std::optional<QString> startWithWindowManager(XDisplay &display, QSize size = QSize(1024, 768))
{
    if (std::optional<QString> failure = display.start(size))
        return failure;
    return display.startWindowManager();
}

// Stops the connection as the window's disconnect button does; the HTTP status.
int stopConnection()
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(kConnectorPort);
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/connector/stop")));
    request.setRawHeader("Origin", base.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(5000);
    QNetworkReply *reply = manager.post(request, QByteArrayLiteral("{}"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Each call of the bundle's service manager takes two seconds more than the
// real one, which it then runs; the calls are listed in bin/calls.
bool slowDownServiceManager(const TestAccount &user, const QString &bundle)
{
    const QString control = bundle + QStringLiteral("/bin/connector-launchctl");
    if (!QFile::rename(control, control + QStringLiteral(".real")))
        return false;
    QFile script(control);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/calls\"\nsleep 2\nexec \"$0.real\" \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runAsRoot({QStringLiteral("chown"), QString::number(user.uid()), control}).status == 0;
}

// The bundle's ConnectorBuild, as a newer build copied over it would change it.
bool setBuild(const TestAccount &user, const QString &bundle, const QString &build)
{
    const QString info = bundle + QStringLiteral("/Info.plist");
    const plistfile::Ptr values = plistfile::readDictionary(info);
    if (!values)
        return false;
    plist_dict_set_item(values.get(), "ConnectorBuild", plist_new_string(build.toUtf8().constData()));
    const Result<QByteArray> xml = plistfile::toXml(values.get());
    return xml.has_value() && writeOwnerOnly(info, xml.value()).has_value()
        && runAsRoot({QStringLiteral("chown"), QString::number(user.uid()), info}).status == 0;
}

// GNOME's form of a startup id: the shell, the application's name in UTF-8
// with a space, a serial and the host, then the time of the click, now: X
// servers count their time in milliseconds of the monotonic clock.
QByteArray gnomeStartupId(int serial)
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const quint32 time = quint32(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    return QStringLiteral("gnome-shell/%1/%2-%3-vm_TIME%4").arg(kWindowTitle).arg(::getpid()).arg(serial).arg(time).toUtf8();
}

bool allToolsPresent()
{
    for (const char *tool : {"Xvfb", "xdotool", "openbox", "display", "setpriv", "xprop", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            ADD_FAILURE() << tool << " is missing";
            return false;
        }
    }
    return true;
}

// With the tools at hand and the connector's port free, prepares the test
// account with its own copy of the bundle; the copy, or nothing, with the
// problem reported, when any of that fails.
std::unique_ptr<InstalledBundle> bundleInAccount(TestAccount &user)
{
    if (!allToolsPresent())
        return {};
    if (connectorAnswers()) {
        ADD_FAILURE() << "port " << kConnectorPort << " on 127.0.0.1 is already taken";
        return {};
    }
    if (const Result<void> prepared = user.prepare(); !prepared.has_value()) {
        ADD_FAILURE() << prepared.error().toStdString();
        return {};
    }
    auto bundle = std::make_unique<InstalledBundle>(user);
    if (!bundle->installed().has_value()) {
        ADD_FAILURE() << bundle->installed().error().toStdString();
        return {};
    }
    return bundle;
}

} // namespace

// Quitting while the service start replaces the job of another build: the
// window goes at once, the process stays until the start has booted the new
// build's job, and then ends; the service runs the new build.
TEST(WindowManagerEndToEnd, QuittingHidesTheWindowAtOnceAndFinishesTheServiceStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    ASSERT_TRUE(allToolsPresent());
    ASSERT_FALSE(connectorAnswers()) << "port " << kConnectorPort << " on 127.0.0.1 is already taken";
    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    const InstalledBundle bundle(user, QStringLiteral("Slow.bundle"));
    ASSERT_EQ(bundle.installed(), Result<void>());
    const QString copy = bundle.path();
    const QString executable = bundle.executable();
    const QString calls = copy + QStringLiteral("/bin/calls");
    ASSERT_TRUE(slowDownServiceManager(user, copy));
    const QString log = user.home() + QStringLiteral("/.zorva-mobile/connector/logs/connector.log");
    const auto runsBuild = [&](const QString &build) {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray logged = file.readAll();
        const qsizetype start = logged.lastIndexOf("listening on");
        return start >= 0 && logged.mid(start, logged.indexOf('\n', start) - start).endsWith(
                                 QStringLiteral("(build %1)").arg(build).toUtf8());
    };

    ASSERT_TRUE(setBuild(user, copy, QStringLiteral("quit-old")));
    const CommandResult installed = user.run({executable, QStringLiteral("--install")});
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    ASSERT_TRUE(eventually([&] { return runsBuild(QStringLiteral("quit-old")); }, 20s));
    QFile::remove(calls);
    ASSERT_TRUE(setBuild(user, copy, QStringLiteral("quit-new")));

    XDisplay display;
    const std::optional<QString> failure = startWithWindowManager(display);
    ASSERT_FALSE(failure) << failure->toStdString();
    RunningApp app(user, executable, display.name());
    std::optional<QString> window;
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40s))
        << "no window; the program said:\n" << app.errors().toStdString();
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(calls); }, 20s))
        << "the service start never called the service manager";

    display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
    QElapsedTimer clock;
    clock.start();
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    EXPECT_TRUE(eventually([&] { return !display.findWindow(kWindowTitle); }, 1s)) << "the window stayed";
    const qint64 windowGone = clock.elapsed();
    EXPECT_FALSE(app.ended(0)) << "the process ended before its service start";
    ASSERT_TRUE(app.ended(60)) << "the process never ended";
    std::printf("quit during a service start: the window went %lld ms and the process ended %lld ms after the key\n",
                static_cast<long long>(windowGone), static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(app.exitCode(), 0) << "the program said:\n" << app.errors().toStdString();

    QFile made(calls);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), "bootout\nbootstrap\n");
    EXPECT_TRUE(eventually([&] { return runsBuild(QStringLiteral("quit-new")); }, 20s))
        << "the service does not run the new build";
}

TEST(WindowManagerEndToEnd, FramedWindowSwitchesMinimisesAndCloses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    TestAccount user;
    const std::unique_ptr<InstalledBundle> bundle = bundleInAccount(user);
    ASSERT_TRUE(bundle);
    const QString executable = bundle->executable();
    ASSERT_EQ(user.run({QStringLiteral("mkdir"), user.home() + QStringLiteral("/.zorva")}).status, 0);
    const QString log = user.home() + QStringLiteral("/.zorva-mobile/connector/logs/connector.log");
    const auto polls = [&] { return loggedRequests(log, "GET /api/connector/desktop 200"); };

    XDisplay display;
    const std::optional<QString> failure = startWithWindowManager(display);
    ASSERT_FALSE(failure) << failure->toStdString();

    RunningApp app(user, executable, display.name());
    std::optional<QString> window;
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40s))
        << "no window; the program said:\n" << app.errors().toStdString();
    ASSERT_TRUE(eventually([&] { return polls() > 0; }, 30s)) << "the window never polled the connector";

    // Centred: the window manager's title bar may push the content down a little.
    const QRect content = display.geometry(*window);
    EXPECT_EQ(content.width(), 652);
    EXPECT_NEAR(content.center().x(), 512, 8);
    EXPECT_NEAR(content.center().y(), 384, 40);

    // Neither a resize request nor a double click on the title bar, which
    // maximises in openbox, changes the size.
    display.xdotool({QStringLiteral("windowsize"), *window, QStringLiteral("900"), QStringLiteral("700")});
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("200"),
                     QStringLiteral("-8"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("1")});
    QThread::msleep(1000);
    EXPECT_EQ(display.geometry(*window).size(), content.size());

    // Nothing offers to maximise it: not the window manager's actions, not
    // the Motif hints Qt derives from the window flags (no maximise function
    // 0x10 or button 0x40, and no "all but these" bit 0x1), and the size
    // hints pin one size.
    const QString properties = windowProperties(display.name(), *window,
                                                {QStringLiteral("_NET_WM_ALLOWED_ACTIONS"),
                                                 QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("WM_NORMAL_HINTS")});
    const QString actions = captured(properties, QStringLiteral("_NET_WM_ALLOWED_ACTIONS\\(ATOM\\) = (.*)")).value(1);
    EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << properties.toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE"))) << properties.toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("MAXIMIZE"))) << properties.toStdString();
    const QStringList motif = captured(properties, QStringLiteral("_MOTIF_WM_HINTS\\(\\w+\\) = 0x\\w+, (0x\\w+), (0x\\w+)"));
    ASSERT_EQ(motif.size(), 3) << properties.toStdString();
    EXPECT_EQ(motif[1].toUInt(nullptr, 0) & 0x11, 0u) << motif[1].toStdString();
    EXPECT_EQ(motif[2].toUInt(nullptr, 0) & 0x41, 0u) << motif[2].toStdString();
    const QString least = captured(properties, QStringLiteral("minimum size: (\\d+ by \\d+)")).value(1);
    EXPECT_TRUE(least.startsWith(QStringLiteral("652 by "))) << properties.toStdString();
    EXPECT_EQ(captured(properties, QStringLiteral("maximum size: (\\d+ by \\d+)")).value(1), least);

    // Switching to another program and back leaves the keyboard focus out of
    // the name field: typing then changes no name, and a connection goes
    // out under the name the connector reported.
    const QByteArray reportedName = desktopLines().value(2);
    OtherWindow other(display.name());
    std::optional<QString> otherWindow;
    ASSERT_TRUE(eventually([&] { return (otherWindow = display.findWindow(OtherWindow::kTitle)).has_value(); }, 20s));
    for (const QString &target : {*otherWindow, *window, *otherWindow, *window})
        display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), target});
    display.xdotool({QStringLiteral("type"), QStringLiteral("zzz")});
    const auto clickConnect = [&] {
        // The content sits below the menu bar, at the bottom of the window.
        const int menuBar = display.geometry(*window).height() - 558;
        display.clickIn(*window, kConnectButton.center() + QPoint(0, menuBar));
        return eventually([&] { return loggedRequests(log, "POST /api/connector/start 200") > 0; }, 3s);
    };
    ASSERT_TRUE(eventually(clickConnect, 30s)) << "the click on 开始连接 never reached the connector";
    QFile saved(user.home() + QStringLiteral("/.zorva-mobile/connector/state.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString sentName = QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("deviceName")).toString();
    EXPECT_FALSE(sentName.contains(QStringLiteral("zzz"))) << sentName.toStdString();
    if (!reportedName.isEmpty()) {
        EXPECT_EQ(sentName, QString::fromUtf8(reportedName));
    }

    // Minimised, the window stops polling; restored, it polls at once. The
    // connector logs a poll only when its answer changes, so the connection
    // is stopped meanwhile: the next poll is bound to be logged.
    display.xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), *window});
    QThread::msleep(1000);
    ASSERT_EQ(stopConnection(), 200);
    const qsizetype whileHidden = polls();
    QThread::msleep(3000);
    EXPECT_EQ(polls(), whileHidden);
    display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
    EXPECT_TRUE(eventually([&] { return polls() > whileHidden; }, 2s));

    // The window manager's close request (Alt+F4 in openbox, as the title
    // bar's close button sends) quits the program; the service stays.
    display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
    display.xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(app.ended(15));
    EXPECT_EQ(app.exitCode(), 0) << "the program said:\n" << app.errors().toStdString();
    EXPECT_TRUE(connectorAnswers());
}

// On a screen lower than the framed window (1280 × 720 at scale 1.25: 576
// logical pixels, the window 558 and its menu and title bars) the window
// keeps its size, its title bar starts at the top of the screen, and the
// cards with every control lie on the screen.
TEST(WindowManagerEndToEnd, OnASmallScreenTheTitleBarAndEveryControlStayOnIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    TestAccount user;
    const std::unique_ptr<InstalledBundle> bundle = bundleInAccount(user);
    ASSERT_TRUE(bundle);
    const QString executable = bundle->executable();

    const QSize screen(1280, 720);
    constexpr double kScale = 1.25;
    XDisplay display;
    const std::optional<QString> failure = startWithWindowManager(display, screen);
    ASSERT_FALSE(failure) << failure->toStdString();
    RunningApp app(user, executable,
                   QStringList {QStringLiteral("DISPLAY=") + display.name(), QStringLiteral("QT_SCALE_FACTOR=1.25")});
    std::optional<QString> window;
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40s))
        << "no window; the program said:\n" << app.errors().toStdString();

    // Where the content is on the screen (xdotool counts the title bar twice)
    // and the frame's top: the content's less the title bar above it.
    const auto content = [&] {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display.name(), QStringLiteral("-id"), *window});
        const QString info = xwininfo.waitForFinished(20000) ? QString::fromUtf8(xwininfo.readAllStandardOutput()) : QString();
        const auto number = [&](const QString &name) {
            return captured(info, QStringLiteral("%1: +(-?\\d+)").arg(name)).value(1).toInt();
        };
        return QRect(number(QStringLiteral("Absolute upper-left X")), number(QStringLiteral("Absolute upper-left Y")),
                     number(QStringLiteral("Width")), number(QStringLiteral("Height")));
    };
    const auto frameTop = [&] {
        const QString extents = windowProperties(display.name(), *window, {QStringLiteral("_NET_FRAME_EXTENTS")});
        const QStringList sides = captured(extents, QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
        return sides.size() == 5 ? content().top() - sides[3].toInt() : -1000;
    };
    EXPECT_TRUE(eventually([&] { return frameTop() == 0; }, 10s)) << "the frame's top is at " << frameTop();
    const QRect placed = content();
    EXPECT_EQ(placed.width(), qRound(652 * kScale));
    EXPECT_GT(placed.bottom(), screen.height()) << "the window fits on the screen";
    // The cards end 38 pixels above the window's bottom.
    EXPECT_LE(placed.bottom() - qRound(38 * kScale), screen.height()) << "the cards' bottom is off the screen";
}

// Launched with GNOME's form of startup id, the window carries the id, its
// class names the desktop entry, and the launch ends with one well-formed
// "remove" message as the window shows; a relaunch activates the window
// over another and ends its own launch the same way.
TEST(WindowManagerEndToEnd, LaunchesWithAStartupIdEndOnceAndARelaunchActivatesTheWindow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    TestAccount user;
    const std::unique_ptr<InstalledBundle> bundle = bundleInAccount(user);
    ASSERT_TRUE(bundle);
    const QString executable = bundle->executable();

    XDisplay display;
    const std::optional<QString> failure = startWithWindowManager(display);
    ASSERT_FALSE(failure) << failure->toStdString();
    StartupMessages messages(display.name());
    ASSERT_TRUE(messages.connected());
    // Each message as the id of the launch it ends, or as itself where it is
    // not a well-formed end of a launch.
    const auto ends = [&] {
        std::vector<std::string> ended;
        for (const QByteArray &text : messages.received()) {
            const std::optional<StartupMessage> message = parseStartupMessage(text);
            const bool removal = message && message->type == "remove" && message->values.size() == 1
                && message->values[0].first == "ID";
            ended.push_back((removal ? message->values[0].second : "not a launch's end: " + text).toStdString());
        }
        return ended;
    };

    const QByteArray firstId = gnomeStartupId(1);
    RunningApp app(user, executable,
                   QStringList {QStringLiteral("DISPLAY=") + display.name(),
                                QStringLiteral("DESKTOP_STARTUP_ID=") + QString::fromUtf8(firstId)});
    std::optional<QString> window;
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40s))
        << "no window; the program said:\n" << app.errors().toStdString();
    EXPECT_TRUE(eventually([&] { return !ends().empty(); }, 10s)) << "the first launch never ended";
    // Whatever else would come, comes as the window shows.
    QThread::msleep(1000);
    EXPECT_EQ(ends(), std::vector {firstId.toStdString()});
    const QString properties = windowProperties(display.name(), *window,
                                                {QStringLiteral("WM_CLASS"), QStringLiteral("_NET_WM_NAME"),
                                                 QStringLiteral("_NET_STARTUP_ID")});
    EXPECT_TRUE(properties.contains(QStringLiteral("WM_CLASS(STRING) = \"zorva-connector\", \"zorva-connector\"\n")))
        << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"\n").arg(kWindowTitle)))
        << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_STARTUP_ID(UTF8_STRING) = \"%1\"\n").arg(QString::fromUtf8(firstId))))
        << properties.toStdString();

    OtherWindow other(display.name());
    std::optional<QString> otherWindow;
    ASSERT_TRUE(eventually([&] { return (otherWindow = display.findWindow(OtherWindow::kTitle)).has_value(); }, 20s));
    display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *otherWindow});

    // A launcher's second launch, stamped now.
    const QByteArray secondId = gnomeStartupId(2);
    RunningApp again(user, executable,
                     QStringList {QStringLiteral("DISPLAY=") + display.name(),
                                  QStringLiteral("DESKTOP_STARTUP_ID=") + QString::fromUtf8(secondId)});
    ASSERT_TRUE(again.ended(20));
    EXPECT_EQ(again.exitCode(), 0) << again.errors().toStdString();
    EXPECT_TRUE(eventually([&] { return display.xdotool({QStringLiteral("getactivewindow")}).trimmed() == *window; }, 10s))
        << "the window was not activated";
    EXPECT_TRUE(eventually([&] { return ends().size() > 1; }, 10s)) << "the relaunch never ended";
    QThread::msleep(1000);
    EXPECT_EQ(ends(), (std::vector {firstId.toStdString(), secondId.toStdString()}));
}
