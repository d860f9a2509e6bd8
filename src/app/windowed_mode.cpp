#include "windowed_mode.h"

#include "bundle.h"
#include "connector_window.h"
#include "qt_translation.h"
#include "single_instance.h"
#include "window_placement.h"
#include "window_platform.h"
#include "x11_launch.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <vector>

namespace {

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

// The menu, the controller and its window, from launching until the event
// loop ends; both are gone when this returns.
void runWindow(QApplication &app, SingleInstance &instance, const QString &title)
{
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
    controller.setApplicationMenu(&menu);
    QObject::connect(&instance, &SingleInstance::activationRequested, &controller,
                     [&controller](const LaunchActivation &later) { bringToFront(controller.topLevel(), later); });

    // Quitting ends only this window: the connector service stays running.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                     [&controller] { controller.applicationWillTerminate(); });
    QTimer::singleShot(0, &controller, [&controller] {
        controller.applicationDidFinishLaunching();
        keepFrameReachable(controller.topLevel());
    });
    app.exec();
    // Before any further event: a launch from now on is not taken for this
    // window, which is about to go.
    instance.stopAnswering();
}

} // namespace

int runWindowedMode(int argc, char *argv[])
{
    const LaunchActivation launch = LaunchActivation::fromEnvironment();
    // This program ends its X11 launch itself (x11_launch.h); neither Qt nor
    // a program started from here takes the launch for its own.
    qunsetenv("DESKTOP_STARTUP_ID");
    // A launcher under GNOME's Wayland session gives its token as the
    // startup id alone; Qt's Wayland client looks only for the token.
    if (qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN") && !launch.startupId.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", launch.startupId);
    // Given as an argument rather than through QT_QPA_PLATFORM, so that the
    // programs this one starts (a browser among them) choose for themselves.
    QByteArray platform = windowPlatform(SessionFacts::fromEnvironment());
    std::vector<char *> arguments = argumentsWithPlatform(argc, argv, platform);
    int argumentCount = int(arguments.size()) - 1;
    QApplication app(argumentCount, arguments.data());
    const QString title = QStringLiteral("Zorva 随行连接器");
    // The name is X11's window class (Latin-1 there) and matches the desktop
    // entry's StartupWMClass; the title goes only where UTF-8 is at home.
    QApplication::setApplicationName(QStringLiteral("zorva-connector"));
    QApplication::setApplicationDisplayName(title);
    // The desktop entry's id: Wayland and the task bar match the window to
    // the entry and its icon.
    QGuiApplication::setDesktopFileName(bundle::identifier().value_or(QString()));

    SingleInstance instance(SingleInstance::userSocketPath(), launch);
    if (instance.handedOver())
        return 0;
    QTranslator qtTexts;
    installQtTranslation(qtTexts, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    endX11LaunchWhenShown(launch);
    QApplication::setQuitOnLastWindowClosed(ConnectorWindow::applicationShouldTerminateAfterLastWindowClosed());

    runWindow(app, instance, title);

    // To the user the program ends here: the window's removal reaches the
    // display server (an answer of a service job is dropped, its controller
    // is gone), and the next launch opens a window of its own.
    QCoreApplication::processEvents();
    instance.giveUp();
    // A service job still running finishes its sequence, so a quit never cuts
    // a start between its boot-out and its bootstrap. Each of its launchctl
    // calls is bounded, and so is its wait for another sequence of this account.
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
