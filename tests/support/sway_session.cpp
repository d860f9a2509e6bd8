/*
 * Runs a headless compositor for a test account and drives it from the test. start() brings up the
 * session bus, then sway, then the pointer helper, and fills in the socket names that
 * clientEnvironment() hands to every later client. Pointer actions and tokens go through the one
 * long-lived helper as a line out and a line back, while keys, screenshots and the window tree
 * each run a short command as the account. The calls that act on the session therefore need a
 * start() that succeeded.
 */
#include "sway_session.h"

#include "eventually.h"
#include "stop_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

using namespace std::chrono_literals;

namespace {

constexpr int kStartLimitMs = 20000;
// The configuration, the pointer helper and setScale() all take the layout's size from here, so
// the coordinates given to click() mean the same to each of them.
constexpr int kLayoutWidth = 1280;
constexpr int kLayoutHeight = 800;
// A new virtual keyboard is announced to the clients first; keys sent before
// they have bound it would reach no one.
constexpr int kKeyboardSettleMs = 400;

// The configuration of a fresh user's sway, with the output's size fixed and
// no X server: the program is to run as a Wayland client. sway's own default
// answers a valid activation token by marking the window urgent; "smart"
// lets it take the focus, as GNOME and KDE Plasma do.
const char kConfig[] = "output HEADLESS-1 resolution %1x%2 position 0,0\n"
                       "xwayland disable\n"
                       "focus_on_window_activation smart\n";

// Searches depth first, tiled children before floating ones, and returns the first match. Asking
// for app_id as well as the name passes over workspaces and outputs, which have names too.
std::optional<QJsonObject> windowIn(const QJsonObject &node, const QString &title)
{
    if (node.value(QStringLiteral("name")).toString() == title && node.contains(QStringLiteral("app_id")))
        return node;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<QJsonObject> found = windowIn(child.toObject(), title))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

// The helper is a client of sway, so it is stopped first, and closing its input tells it that no
// more commands will come. The bus is a member declared before both processes and so is destroyed
// after them. A process that was never started is passed over by stopProcess().
SwaySession::~SwaySession()
{
    pointer.closeWriteChannel();
    stopProcess(pointer);
    stopProcess(sway);
}

std::optional<QString> SwaySession::missingTool()
{
    for (const char *tool : {"sway", "swaymsg", "grim", "wtype", "zbarimg", "dbus-daemon", "setpriv"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool) + QStringLiteral(" is not installed");
    }
    return std::nullopt;
}

// Returns at the first step that fails; whatever was started by then is left to the destructor.
std::optional<QString> SwaySession::start()
{
    if (const std::optional<QString> failure = bus.start())
        return failure;
    const QString config = user.folder() + QStringLiteral("/sway.config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(kConfig).arg(kLayoutWidth).arg(kLayoutHeight).toLatin1()) < 0)
        return QStringLiteral("cannot write sway's configuration");
    // Closing writes out what is still buffered, so sway finds the whole configuration when it
    // starts.
    file.close();
    sway.setWorkingDirectory(user.folder());
    sway.setStandardOutputFile(QProcess::nullDevice());
    sway.setStandardErrorFile(user.folder() + QStringLiteral("/sway.log"));
    // The headless backend needs no screen, pixman draws without a GPU, and sway is told to carry
    // on without input devices.
    user.start(sway,
               {QStringLiteral("WLR_BACKENDS=headless"), QStringLiteral("WLR_RENDERER=pixman"),
                QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1")},
               {QStringLiteral("sway"), QStringLiteral("--config"), config});
    if (!sway.waitForStarted(kStartLimitMs))
        return QStringLiteral("sway did not start");

    // Both sockets appear in the runtime folder once sway is up.
    const QDir runtime(user.runtimeDirectory());
    // QDir::System is what makes entryList() include sockets. The names are kept between polls, so
    // the two sockets may appear at different times, and "wayland-1.lock" is passed over in favour
    // of "wayland-1". Sockets alone are not enough: sway must still be running.
    const auto ready = [&] {
        const QStringList displays = runtime.entryList({QStringLiteral("wayland-*")}, QDir::System);
        const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        for (const QString &name : displays) {
            if (!name.endsWith(QStringLiteral(".lock")))
                waylandDisplay = name;
        }
        if (!ipc.isEmpty())
            ipcSocket = runtime.filePath(ipc.first());
        return !waylandDisplay.isEmpty() && !ipcSocket.isEmpty() && sway.state() == QProcess::Running;
    };
    if (!eventually(ready, std::chrono::milliseconds(kStartLimitMs)))
        return QStringLiteral("sway did not come up; it said:\n") + log();

    // The build's folders may be closed to the user; a copy of theirs is not.
    const Result<QString> helper = user.copyIn(QStringLiteral(ZORVA_WAYLAND_INPUT), QStringLiteral("wayland-input"));
    if (!helper.has_value())
        return helper.error();
    pointer.setStandardErrorFile(user.folder() + QStringLiteral("/wayland-input.log"));
    user.start(pointer, clientEnvironment(), {helper.value(), QString::number(kLayoutWidth), QString::number(kLayoutHeight)});
    // A first command answered with "ok" shows that the helper has started and takes commands; on
    // a timeout or an early exit input() returns an empty string, which fails here too.
    if (input(QStringLiteral("move 0 0")) != u"ok")
        return QStringLiteral("the virtual pointer did not start");
    return std::nullopt;
}

QStringList SwaySession::clientEnvironment() const
{
    return {QStringLiteral("WAYLAND_DISPLAY=") + waylandDisplay, QStringLiteral("SWAYSOCK=") + ipcSocket,
            bus.variable(), QStringLiteral("XDG_SESSION_TYPE=wayland"),
            QStringLiteral("XDG_CURRENT_DESKTOP=sway")};
}

void SwaySession::startClient(QProcess &process, const QString &program) const
{
    process.setStandardErrorFile(QProcess::nullDevice());
    user.start(process, clientEnvironment(), {program});
}

// TestAccount::run() adds no variables of the session's, so a second env in front of the command
// supplies them.
CommandResult SwaySession::runAsUser(const QStringList &command) const
{
    return user.run(QStringList {QStringLiteral("env")} + clientEnvironment() + command);
}

QString SwaySession::swaymsg(const QStringList &args) const
{
    return runAsUser(QStringList {QStringLiteral("swaymsg")} + args).out;
}

// A scale of 1.5 asks for 1920x1200 pixels, which is 1280x800 again in logical ones. Mode and
// scale go in one command, so there is no layout of another size in between.
void SwaySession::setScale(double scale) const
{
    // A display of more pixels at the same logical size, as a person picks a
    // scale for a denser panel: the window keeps its place and fits.
    const QString mode = QStringLiteral("%1x%2").arg(qRound(kLayoutWidth * scale)).arg(qRound(kLayoutHeight * scale));
    swaymsg({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("resolution"), mode,
             QStringLiteral("scale"), QString::number(scale)});
}

// Each call asks sway for the tree afresh. Output that is not JSON gives an empty object and so no
// window, the same answer as for a window not yet mapped.
std::optional<QJsonObject> SwaySession::findWindow(const QString &title) const
{
    const QJsonDocument tree = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).toUtf8());
    return windowIn(tree.object(), title);
}

// A missing key or member counts as 0, so a node without this rectangle gives an empty one at the
// origin.
QRect SwaySession::rect(const QJsonObject &node, const char *key)
{
    const QJsonObject rect = node.value(QLatin1String(key)).toObject();
    return QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                 rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
}

// Every command is answered with one line, and reading it before returning keeps answers paired
// with their commands. It also means the helper has replied before the caller goes on. The time
// limit applies to each wait for more output, not to the whole call.
QString SwaySession::input(const QString &command)
{
    if (pointer.state() != QProcess::Running && !pointer.waitForStarted(kStartLimitMs))
        return {};
    pointer.write(command.toUtf8() + '\n');
    // The line may arrive in pieces, hence the loop. Waiting here is also what sends the buffered
    // command, as no event loop has to be running.
    while (!pointer.canReadLine()) {
        if (!pointer.waitForReadyRead(kStartLimitMs))
            return {};
    }
    return QString::fromUtf8(pointer.readLine().trimmed());
}

void SwaySession::click(QPoint at)
{
    input(QStringLiteral("move %1 %2").arg(at.x()).arg(at.y()));
    input(QStringLiteral("click"));
}

// The options act in order: wait, hold Ctrl, press a, release Ctrl, type. Ctrl has to be up before
// the text, or its letters would be taken as shortcuts. Each run of wtype makes a new keyboard, so
// each needs the wait.
void SwaySession::selectAllAndType(const QString &text) const
{
    runAsUser({QStringLiteral("wtype"), QStringLiteral("-s"), QString::number(kKeyboardSettleMs), QStringLiteral("-M"),
               QStringLiteral("ctrl"), QStringLiteral("-k"), QStringLiteral("a"), QStringLiteral("-m"), QStringLiteral("ctrl"),
               text});
}

void SwaySession::press(const QString &key) const
{
    runAsUser({QStringLiteral("wtype"), QStringLiteral("-s"), QString::number(kKeyboardSettleMs), QStringLiteral("-k"), key});
}

QString SwaySession::activationToken()
{
    return input(QStringLiteral("token"));
}

QImage SwaySession::screenshot() const
{
    const QString path = user.folder() + QStringLiteral("/screen.png");
    // Without this, a grim that wrote nothing could leave an earlier picture to be taken for the
    // new one.
    QFile::remove(path);
    if (runAsUser({QStringLiteral("grim"), path}).status != 0)
        return {};
    return QImage(path);
}

QString SwaySession::log() const
{
    QFile file(user.folder() + QStringLiteral("/sway.log"));
    // Only the last 4000 bytes, which keeps a failure message readable; empty when there is no log
    // to open.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
}
