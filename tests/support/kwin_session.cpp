#include "kwin_session.h"

#include "eventually.h"
#include "stop_process.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

constexpr int kStartLimitMs = 30000;
constexpr int kLayoutWidth = 1280;
constexpr int kLayoutHeight = 800;
const QString kSocket = QStringLiteral("wayland-zorva-kwin");
const QString kPortalBackend = QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde");
const QString kPortal = QStringLiteral("/usr/libexec/xdg-desktop-portal");

// KWin grants a program the interfaces its desktop file lists, found by the
// program's path.
bool writeDesktopFile(const QString &folder, const QString &program, const QString &grant)
{
    QFile file(folder + u'/' + QFileInfo(program).fileName() + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nNoDisplay=true\n%3\n")
                   .arg(QFileInfo(program).fileName(), program, grant)
                   .toUtf8());
    return true;
}

} // namespace

KWinSession::~KWinSession()
{
    kwinInput.closeWriteChannel();
    for (QProcess *process : {&kwinInput, &portal, &portalBackend, &kwin})
        stopProcess(*process);
}

std::optional<QString> KWinSession::missingTool()
{
    for (const char *tool : {"kwin_wayland", "Xwayland", "kwriteconfig5", "zbarimg", "dbus-daemon", "setpriv"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool) + QStringLiteral(" is not installed");
    }
    for (const QString &program : {kPortalBackend, kPortal}) {
        if (!QFileInfo(program).isExecutable())
            return program + QStringLiteral(" is not installed");
    }
    return std::nullopt;
}

std::optional<QString> KWinSession::startHelper(QProcess &process, const QString &program, const QString &name)
{
    process.setStandardErrorFile(user.folder() + u'/' + name + QStringLiteral(".log"));
    user.start(process, clientEnvironment(), {program});
    return process.waitForStarted(kStartLimitMs) ? std::nullopt : std::optional(name + QStringLiteral(" did not start"));
}

std::optional<QString> KWinSession::start()
{
    // Xwayland's sockets go where every X server's do, shared by all users.
    ::mkdir("/tmp/.X11-unix", 01777);
    if (::chmod("/tmp/.X11-unix", 01777) != 0)
        return QStringLiteral("cannot prepare /tmp/.X11-unix");
    if (const std::optional<QString> failure = bus.start())
        return failure;

    // Debian's kwin_wayland carries a file capability, which exec refuses
    // where the bounding set lacks it; a copy carries none.
    const Result<QString> program = user.copyIn(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")),
                                                QStringLiteral("kwin_wayland"));
    const Result<QString> inputProgram = user.copyIn(QStringLiteral(ZORVA_KWIN_INPUT), QStringLiteral("kwin-input"));
    const Result<QString> screenshots =
        user.copyIn(QStringLiteral(ZORVA_KWIN_SCREENSHOT), QStringLiteral("kwin-screenshot"));
    if (!program.has_value() || !inputProgram.has_value() || !screenshots.has_value())
        return QStringLiteral("cannot copy KWin and its helpers in");
    screenshotProgram = screenshots.value();
    const QString applications = user.home() + QStringLiteral("/.local/share/applications");
    if (user.run({QStringLiteral("mkdir"), QStringLiteral("-p"), applications}).status != 0
        || !writeDesktopFile(applications, inputProgram.value(),
                             QStringLiteral("X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_management"))
        || !writeDesktopFile(applications, screenshots.value(),
                             QStringLiteral("X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"))
        || !setDark(false))
        return QStringLiteral("cannot write the user's desktop files and colours");

    kwin.setWorkingDirectory(user.folder());
    kwin.setStandardOutputFile(QProcess::nullDevice());
    kwin.setStandardErrorFile(user.folder() + QStringLiteral("/kwin.log"));
    user.start(kwin, {bus.variable(), QStringLiteral("XDG_CURRENT_DESKTOP=KDE")},
               {program.value(), QStringLiteral("--virtual"), QStringLiteral("--xwayland"), QStringLiteral("--width"),
                QString::number(kLayoutWidth), QStringLiteral("--height"), QString::number(kLayoutHeight),
                QStringLiteral("--socket"), kSocket});
    if (!kwin.waitForStarted(kStartLimitMs))
        return QStringLiteral("KWin did not start");
    const QString socket = user.runtimeDirectory() + u'/' + kSocket;
    if (!eventually([&] { return QFileInfo::exists(socket) && kwin.state() == QProcess::Running; },
                    std::chrono::milliseconds(kStartLimitMs)))
        return QStringLiteral("KWin did not come up; it said:\n") + log();

    if (const std::optional<QString> failure = startHelper(kwinInput, inputProgram.value(), QStringLiteral("kwin-input")))
        return failure;
    if (input(QStringLiteral("move 0 0")) != u"ok")
        return QStringLiteral("KWin refused kwin-input its interfaces");
    // The desktop's portal as Plasma has it: the front end, which finds the
    // KDE back end by XDG_CURRENT_DESKTOP; the back end reads the colours
    // through Plasma's platform theme, which has no window to show.
    portalBackend.setStandardErrorFile(user.folder() + QStringLiteral("/portal-kde.log"));
    user.start(portalBackend,
               clientEnvironment() + QStringList {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("QT_QPA_PLATFORMTHEME=kde")},
               {kPortalBackend});
    if (const std::optional<QString> failure = startHelper(portal, kPortal, QStringLiteral("portal")))
        return failure;
    return std::nullopt;
}

QStringList KWinSession::clientEnvironment() const
{
    return {QStringLiteral("WAYLAND_DISPLAY=") + kSocket, bus.variable(), QStringLiteral("XDG_SESSION_TYPE=wayland"),
            QStringLiteral("XDG_CURRENT_DESKTOP=KDE")};
}

QString KWinSession::input(const QString &command)
{
    if (kwinInput.state() != QProcess::Running)
        return {};
    kwinInput.write(command.toUtf8() + '\n');
    while (!kwinInput.canReadLine()) {
        if (!kwinInput.waitForReadyRead(kStartLimitMs))
            return {};
    }
    return QString::fromUtf8(kwinInput.readLine().trimmed());
}

std::optional<KWinWindow> KWinSession::findWindow(const QString &title)
{
    const QStringList fields = input(QStringLiteral("window ") + title).split(u' ');
    if (fields.size() != 5)
        return std::nullopt;
    return KWinWindow {fields[0] == u"1", QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt())};
}

bool KWinSession::placeInTopLeftCorner(const QString &title) const
{
    const QString rule = QStringLiteral("[General]\ncount=1\nrules=1\n\n[1]\nDescription=%1\ntitle=%1\ntitlematch=1\n"
                                        "position=0,0\npositionrule=2\n")
                             .arg(title);
    return user.run({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$HOME/.config/kwinrulesrc\""),
                     QStringLiteral("sh"), rule})
               .status
            == 0
        && user.run({QStringLiteral("env"), bus.variable(), QStringLiteral("dbus-send"), QStringLiteral("--session"),
                     QStringLiteral("--dest=org.kde.KWin"), QStringLiteral("--type=method_call"), QStringLiteral("/KWin"),
                     QStringLiteral("org.kde.KWin.reconfigure")})
                   .status
            == 0;
}

void KWinSession::activate(const QString &title)
{
    input(QStringLiteral("activate ") + title);
}

void KWinSession::click(QPoint at)
{
    input(QStringLiteral("move %1 %2").arg(at.x()).arg(at.y()));
    input(QStringLiteral("click"));
}

void KWinSession::selectAllAndType(const QString &text)
{
    input(QStringLiteral("type ") + text);
}

void KWinSession::press(const QString &key)
{
    input(QStringLiteral("press ") + key);
}

QString KWinSession::activationToken()
{
    return input(QStringLiteral("token"));
}

bool KWinSession::setDark(bool dark) const
{
    // What the colour settings write, and the notice with which Plasma's
    // applications (the portal among them) reload their palette.
    return user.run({QStringLiteral("kwriteconfig5"), QStringLiteral("--file"), QStringLiteral("kdeglobals"),
                     QStringLiteral("--group"), QStringLiteral("General"), QStringLiteral("--key"),
                     QStringLiteral("ColorScheme"), dark ? QStringLiteral("BreezeDark") : QStringLiteral("BreezeLight")})
               .status
            == 0
        && user.run({QStringLiteral("env"), bus.variable(), QStringLiteral("dbus-send"), QStringLiteral("--session"),
                     QStringLiteral("--type=signal"), QStringLiteral("/KGlobalSettings"),
                     QStringLiteral("org.kde.KGlobalSettings.notifyChange"), QStringLiteral("int32:0"),
                     QStringLiteral("int32:0")})
                   .status
            == 0;
}

QImage KWinSession::screenshot() const
{
    const QString path = user.folder() + QStringLiteral("/screen.png");
    QFile::remove(path);
    if (user.run(QStringList {QStringLiteral("env")} + clientEnvironment() + QStringList {screenshotProgram, path}).status != 0)
        return {};
    return QImage(path);
}

QString KWinSession::log() const
{
    QFile file(user.folder() + QStringLiteral("/kwin.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
}
