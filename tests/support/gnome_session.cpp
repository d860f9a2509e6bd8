/*
 * Brings up a headless GNOME desktop and drives it for tests. start() goes in order of dependence:
 * the buses, the settings store, gnome-shell, the control helper, then the portal, and returns the
 * first failure as text. After that there are two ways in: commands run on the session bus, and
 * lines sent to the helper through control(), which eval() uses to run scripts in the shell. The
 * display names read back from the shell are kept in members, and clientEnvironment() hands them
 * to programs started later.
 */
#include "gnome_session.h"

#include "eventually.h"
#include "stop_process.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

constexpr int kStartLimitMs = 60000;
const QString kDconf = QStringLiteral("/usr/libexec/dconf-service");
const QString kPortalBackend = QStringLiteral("/usr/libexec/xdg-desktop-portal-gnome");
const QString kPortal = QStringLiteral("/usr/libexec/xdg-desktop-portal");

// text as a string in the shell's script.
QString scriptString(const QString &text)
{
    // The array supplies JSON's quoting and its brackets are then cut off: a"b becomes ["a\"b"]
    // and ends as "a\"b", so a title cannot break out of its string.
    return QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The normal windows bottom to top, and the one titled title among them.
QString withWindow(const QString &title, const QString &body)
{
    // body runs with ws and w in scope and must return its own value; a title without a window
    // gives null. The two-argument arg() fills both places in one pass, so a %2 inside title is
    // left as it is.
    return QStringLiteral("(() => { const ws = global.get_window_actors().map(a => a.meta_window)"
                          ".filter(w => w.get_window_type() === imports.gi.Meta.WindowType.NORMAL);"
                          " const w = ws.find(w => w.get_title() === %1); if (!w) return null; %2 })()")
        .arg(scriptString(title), body);
}

} // namespace

GnomeSession::~GnomeSession()
{
    // Ends the helper's input before stopping anything. The helper and the portal go before the
    // shell, and the settings store goes last.
    shellControl.closeWriteChannel();
    for (QProcess *process : {&shellControl, &portal, &portalBackend, &shell, &settings})
        stopProcess(*process);
}

std::optional<QString> GnomeSession::missingTool()
{
    for (const char *tool : {"gnome-shell", "Xwayland", "gsettings", "unshare", "zbarimg", "dbus-daemon", "dbus-send", "setpriv"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool) + QStringLiteral(" is not installed");
    }
    for (const QString &program : {kDconf, kPortalBackend, kPortal}) {
        if (!QFileInfo(program).isExecutable())
            return program + QStringLiteral(" is not installed");
    }
    return std::nullopt;
}

CommandResult GnomeSession::runOnSessionBus(const QStringList &command) const
{
    // env takes the leading NAME=value words as variables and runs the rest, so command reaches
    // the session bus without a shell to quote for.
    return user.run(QStringList {QStringLiteral("env")} + clientEnvironment() + command);
}

std::optional<QString> GnomeSession::startOnSessionBus(QProcess &process, const QString &program, const QString &name,
                                                       const QString &busName)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(user.folder() + u'/' + name + QStringLiteral(".log"));
    user.start(process, clientEnvironment(), {program});
    // A started process may not serve yet, so owning the bus name is the sign that it is ready.
    // NameHasOwner only asks; a call to the name itself could make the bus activate another
    // instance.
    const auto owned = [&] {
        return runOnSessionBus({QStringLiteral("dbus-send"), QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + busName})
            .out.contains(QStringLiteral("boolean true"));
    };
    if (!eventually(owned, std::chrono::milliseconds(kStartLimitMs)))
        return name + QStringLiteral(" did not come up on the session bus");
    return std::nullopt;
}

std::optional<QString> GnomeSession::start()
{
    // Xwayland's sockets go where every X server's do, shared by all users.
    ::mkdir("/tmp/.X11-unix", 01777);
    // The umask may have cut mkdir's mode, or the directory may have existed with another one, so
    // the mode is set again. This also catches a failed mkdir, whose result is not looked at.
    if (::chmod("/tmp/.X11-unix", 01777) != 0)
        return QStringLiteral("cannot prepare /tmp/.X11-unix");
    // The session bus comes first because bus.variable() goes into the environment of every client
    // below.
    if (const std::optional<QString> failure = bus.start())
        return failure;
    if (const std::optional<QString> failure = systemBus.start())
        return failure;
    // The settings' store, which the bus would otherwise start on demand.
    if (const std::optional<QString> failure = startOnSessionBus(settings, kDconf, QStringLiteral("dconf"),
                                                                  QStringLiteral("ca.desrt.dconf")))
        return failure;

    // The pointer goes by the top left corner to reach a point (see
    // gnome-shell-control), where the hot corner would open the overview.
    if (runOnSessionBus({QStringLiteral("gsettings"), QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                         QStringLiteral("enable-hot-corners"), QStringLiteral("false")})
            .status
        != 0)
        return QStringLiteral("cannot turn the hot corner off");

    // Only the command line is built here, because the mount that precedes it has to be made with
    // the test's own rights. --unsafe-mode is what lets the shell answer the Eval calls below.
    const QStringList shellCommand = user.commandLine(
        {bus.variable(), systemBus.variable(),
         QStringLiteral("XDG_CURRENT_DESKTOP=GNOME"), QStringLiteral("XDG_SESSION_TYPE=wayland")},
        {QStringLiteral("gnome-shell"), QStringLiteral("--headless"), QStringLiteral("--wayland"),
         QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800"), QStringLiteral("--unsafe-mode")});
    // The private mount namespace keeps the empty /run/systemd from the rest of the machine. The
    // second sh only fills $0, so "$@" is exactly shellCommand, and exec puts it in place of the
    // script, leaving no sh between this QProcess and the command.
    shell.setProgram(QStringLiteral("unshare"));
    shell.setArguments(QStringList {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                    QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && exec \"$@\""),
                                    QStringLiteral("sh")}
                       + shellCommand);
    shell.setWorkingDirectory(user.folder());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(user.folder() + QStringLiteral("/gnome-shell.log"));
    shell.start();
    if (!shell.waitForStarted(kStartLimitMs))
        return QStringLiteral("gnome-shell did not start");
    // Eval prints its value as a string, hence the quoted "false". Until the shell is on the bus
    // the call fails with no output, which counts as not started, and the polling goes on.
    const auto started = [&] {
        return runOnSessionBus({QStringLiteral("dbus-send"), QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                QStringLiteral("--dest=org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                QStringLiteral("org.gnome.Shell.Eval"),
                                QStringLiteral("string:Main.layoutManager._startingUp")})
            .out.contains(QStringLiteral("string \"false\""));
    };
    if (!eventually(started, std::chrono::milliseconds(kStartLimitMs)))
        return QStringLiteral("gnome-shell did not come up; it said:\n") + log();

    const Result<QString> program =
        user.copyIn(QStringLiteral(ZORVA_GNOME_SHELL_CONTROL), QStringLiteral("gnome-shell-control"));
    if (!program.has_value())
        return program.error();
    shellControl.setStandardErrorFile(user.folder() + QStringLiteral("/gnome-shell-control.log"));
    // display is still empty here, so the helper gets no display variables; the offscreen platform
    // lets Qt start without any.
    user.start(shellControl, clientEnvironment() + QStringList {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, {program.value()});
    // This first script also proves that the helper and the shell answer at all.
    const std::optional<QJsonValue> environment =
        eval(QStringLiteral("['DISPLAY', 'XAUTHORITY', 'WAYLAND_DISPLAY'].map(n => imports.gi.GLib.getenv(n))"));
    if (!environment)
        return QStringLiteral("the shell's remote desktop or script did not answer");
    // A variable the shell does not have arrives as null and becomes an empty string. Once display
    // is set, clientEnvironment() includes all three.
    display = environment->toArray().at(0).toString();
    xauthority = environment->toArray().at(1).toString();
    waylandDisplay = environment->toArray().at(2).toString();
    if (display.isEmpty() || waylandDisplay.isEmpty())
        return QStringLiteral("the shell started no Xwayland");
    // The shell opens in its overview; the person leaves it for the desktop.
    const auto onTheDesktop = [&] {
        // A script's value is that of its last expression, so each try asks to hide the overview
        // and then reports whether it is gone.
        const std::optional<QJsonValue> hidden = eval(QStringLiteral("Main.overview.hide(); !Main.overview.visible"));
        return hidden && hidden->toBool();
    };
    if (!eventually(onTheDesktop, std::chrono::milliseconds(kStartLimitMs)))
        return QStringLiteral("the shell stayed in its overview");

    // GNOME's desktop portal: the front end finds the GNOME back end by
    // XDG_CURRENT_DESKTOP; the back end reads the style from the settings.
    if (const std::optional<QString> failure =
            startOnSessionBus(portalBackend, kPortalBackend, QStringLiteral("portal-gnome"),
                              QStringLiteral("org.freedesktop.impl.portal.desktop.gnome")))
        return failure;
    // The front end starts last, when the back end already owns its name on the bus.
    return startOnSessionBus(portal, kPortal, QStringLiteral("portal"), QStringLiteral("org.freedesktop.portal.Desktop"));
}

QStringList GnomeSession::clientEnvironment() const
{
    QStringList environment {bus.variable(), QStringLiteral("XDG_SESSION_TYPE=wayland"),
                             QStringLiteral("XDG_CURRENT_DESKTOP=GNOME")};
    // The three variables are added together, keyed on display alone, so nothing started before
    // the shell has reported them gets empty ones.
    if (!display.isEmpty())
        environment << QStringLiteral("DISPLAY=") + display << QStringLiteral("XAUTHORITY=") + xauthority
                    << QStringLiteral("WAYLAND_DISPLAY=") + waylandDisplay;
    return environment;
}

QString GnomeSession::control(const QString &command)
{
    if (shellControl.state() == QProcess::NotRunning)
        return {};
    // One line out and one line back, so command must not contain a line break. The wait for the
    // answer keeps commands in step; an empty result means the helper is not running, ended, or
    // sent nothing within the limit.
    shellControl.write(command.toUtf8() + '\n');
    while (!shellControl.canReadLine()) {
        if (!shellControl.waitForReadyRead(kStartLimitMs))
            return {};
    }
    return QString::fromUtf8(shellControl.readLine().trimmed());
}

std::optional<QJsonValue> GnomeSession::eval(const QString &script)
{
    const QString answer = control(QStringLiteral("eval ") + script);
    if (answer.isEmpty() || answer.startsWith(QStringLiteral("error: ")))
        return std::nullopt;
    // JSON of the value, wrapped so a bare value parses too.
    const QJsonDocument value = QJsonDocument::fromJson("[" + answer.toUtf8() + "]");
    // An answer of true is parsed as [true] and gives true. A script that returns null still fills
    // the optional, with a null value, so callers must check the type too; text that is not JSON
    // gives nullopt.
    return value.isArray() ? std::optional(value.array().at(0)) : std::nullopt;
}

std::optional<GnomeWindow> GnomeSession::findWindow(const QString &title)
{
    // ws runs bottom to top, so the window is on top when it is the last entry; only normal
    // windows count, not panels or menus.
    const std::optional<QJsonValue> found = eval(withWindow(
        title, QStringLiteral("const r = w.get_frame_rect(); return {focused: w.has_focus(), onTop: ws[ws.length - 1] === w,"
                              " x: r.x, y: r.y, width: r.width, height: r.height};")));
    // No window with that title and no answer from the shell both end here, so the caller cannot
    // tell them apart.
    if (!found || !found->isObject())
        return std::nullopt;
    const QJsonObject window = found->toObject();
    return GnomeWindow {window.value(QStringLiteral("focused")).toBool(), window.value(QStringLiteral("onTop")).toBool(),
                        QRect(window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt(),
                              window.value(QStringLiteral("width")).toInt(), window.value(QStringLiteral("height")).toInt())};
}

bool GnomeSession::launchApp(const QString &desktopId)
{
    // An unknown id makes lookup_app give null, which the script turns into false.
    const std::optional<QJsonValue> launched = eval(
        QStringLiteral("(() => { const app = imports.gi.Shell.AppSystem.get_default().lookup_app(%1); if (!app) return false;"
                       " return app.launch(0, -1, imports.gi.Shell.AppLaunchGpu.APP_PREF); })()")
            .arg(scriptString(desktopId)));
    return launched && launched->toBool();
}

int GnomeSession::openStartupSequences()
{
    const std::optional<QJsonValue> count =
        eval(QStringLiteral("imports.gi.Shell.WindowTracker.get_default().get_startup_sequences().length"));
    // -1 stands for no usable answer, which keeps it apart from 0, when no sequence is open.
    return count ? count->toInt(-1) : -1;
}

void GnomeSession::activate(const QString &title)
{
    // The result is dropped, so a missing window passes silently; findWindow shows whether the
    // focus really moved.
    eval(withWindow(title, QStringLiteral("imports.ui.main.activateWindow(w); return true;")));
}

void GnomeSession::click(QPoint at)
{
    // control() returns only after the helper's answer or the time limit, so the click is not sent
    // while the move is still being handled.
    control(QStringLiteral("move %1 %2").arg(at.x()).arg(at.y()));
    control(QStringLiteral("click"));
}

void GnomeSession::selectAllAndType(const QString &text)
{
    control(QStringLiteral("type ") + text);
}

void GnomeSession::press(const QString &key)
{
    control(QStringLiteral("press ") + key);
}

bool GnomeSession::setDark(bool dark) const
{
    // Goes over the session bus and not through the helper. Success means that the setting was
    // written, not that a program has already reacted to it.
    return runOnSessionBus({QStringLiteral("gsettings"), QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                            QStringLiteral("color-scheme"), dark ? QStringLiteral("prefer-dark") : QStringLiteral("default")})
               .status
        == 0;
}

QImage GnomeSession::screenshot()
{
    const QString path = user.folder() + QStringLiteral("/screen.png");
    // Removes the previous image first, so that an old picture cannot pass for the new one.
    QFile::remove(path);
    if (control(QStringLiteral("screenshot ") + path) != u"ok")
        return {};
    return QImage(path);
}

QString GnomeSession::log() const
{
    QFile file(user.folder() + QStringLiteral("/gnome-shell.log"));
    // Keeps the last 4000 bytes, where a failure is likely to show; the cut may fall inside a
    // UTF-8 character, which then decodes to a replacement character.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
}
