#include "windowed_mode.h"

#include "bundle.h"
#include "connector_window.h"
#include "single_instance.h"
#include "window_platform.h"
#include "x11_launch.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// How long quitting waits for a service job still running before it leaves
// it behind; well inside the second a quit may take.
constexpr int kServiceJobGraceMs = 500;

// A later launch asked for the window: it comes to the front, restored if
// it was miniaturised. Under X11 the launch's startup id vouches for the
// request; otherwise Qt's Wayland client passes the launch's token on to the
// compositor, which then lets the window take the focus.
void bringToFront(QWidget *window, const LaunchActivation &launch)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    if (activateForX11Launch(window, launch))
        return;
    if (!launch.waylandToken().isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", launch.waylandToken());
    window->activateWindow();
}

} // namespace

int runWindowedMode(int argc, char *argv[])
{
    const LaunchActivation launch = LaunchActivation::fromEnvironment();
    // A launcher under GNOME's Wayland session gives its token as the
    // startup id alone; Qt's Wayland client looks only for the token.
    if (qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN") && !launch.startupId.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", launch.startupId);
    // Given as an argument rather than through QT_QPA_PLATFORM, so that the
    // programs this one starts (a browser among them) choose for themselves.
    QByteArray platform = windowPlatform(SessionFacts::fromEnvironment());
    QByteArray platformOption = QByteArrayLiteral("-platform");
    std::vector<char *> arguments(argv, argv + argc);
    if (!platform.isEmpty())
        arguments.insert(arguments.end(), {platformOption.data(), platform.data()});
    arguments.push_back(nullptr);
    int argumentCount = int(arguments.size()) - 1;
    QApplication app(argumentCount, arguments.data());
    const QString title = QStringLiteral("Zorva 随行连接器");
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    // The desktop entry's id: Wayland and the task bar match the window to
    // the entry and its icon.
    QGuiApplication::setDesktopFileName(bundle::identifier().value_or(QString()));

    SingleInstance instance(SingleInstance::userSocketPath(), launch);
    if (instance.handedOver())
        return 0;
    QApplication::setQuitOnLastWindowClosed(ConnectorWindow::applicationShouldTerminateAfterLastWindowClosed());

    // Declared first so that it outlives the window whose bar shows it.
    QMenu menu(title);
    ConnectorWindow controller;
    QObject::connect(menu.addAction(QStringLiteral("在浏览器中打开")), &QAction::triggered, &controller,
                     [&controller] { controller.openBrowser(); });
    QObject::connect(menu.addAction(QStringLiteral("停止后台服务")), &QAction::triggered, &controller,
                     [&controller] { controller.stopService(); });
    menu.addSeparator();
    QAction *quit = menu.addAction(QStringLiteral("退出 Zorva 随行连接器"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &app, &QCoreApplication::quit);
    controller.applicationMenu = &menu;
    QObject::connect(&instance, &SingleInstance::activationRequested, &controller,
                     [&controller](const LaunchActivation &later) { bringToFront(controller.window.get(), later); });

    // Quitting ends only this window: the connector service stays running.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                     [&controller] { controller.applicationWillTerminate(); });
    QTimer::singleShot(0, &controller, [&controller] { controller.applicationDidFinishLaunching(); });
    app.exec();
    // The application object's destructor would wait for every job of the
    // global thread pool, and a service job may sit in a launchctl call for a
    // long time. A job not done by now is abandoned: the agent file is
    // written atomically, its launchctl call ends with this process, and the
    // next launch installs afresh.
    if (!QThreadPool::globalInstance()->waitForDone(kServiceJobGraceMs)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
