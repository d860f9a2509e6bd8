/*
 * Runs Xvfb, and openbox if asked, as child processes and drives the display through short-lived
 * xdotool and import calls. start() comes first, because it learns the display name that every
 * later call passes on as DISPLAY. Window lookups, geometry and clicks all go through xdotool(),
 * which blocks until the tool ends and reports failure only as empty output. A window id from
 * findWindow() is what geometry() and clickIn() expect.
 */
#include "x_display.h"

#include "stop_process.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

constexpr int kToolLimitMs = 20000;
// One xdotool call is quick; one that hangs (a window vanishing while it is
// being looked at) is ended early so that the caller's retry gets its turn.
constexpr int kXdotoolLimitMs = 5000;
constexpr int kWindowManagerSettleMs = 2000;

} // namespace

XDisplay::~XDisplay()
{
    // The window manager is a client of the server, so it is stopped while its display still
    // exists.
    stopProcess(windowManager);
    stopProcess(server);
}

std::optional<QString> XDisplay::start(QSize size)
{
    // -displayfd: the server picks a free display number and writes it out.
    // -noreset: no reset when its last client leaves, which would refuse the
    // clients that connect meanwhile.
    server.setProgram(QStringLiteral("Xvfb"));
    // The default size gives "1024x768x24", the last number being the colour depth in bits. -ac
    // turns off access control, which lets programs of another user connect.
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                         QStringLiteral("-noreset"), QStringLiteral("-ac")});
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    if (!server.waitForStarted(kToolLimitMs))
        return QStringLiteral("Xvfb did not start");
    QByteArray number;
    // Output may arrive in pieces: "1" and then "2\n" must become ":12" and not ":1", so only the
    // newline ends the reading.
    while (!number.contains('\n')) {
        if (!server.waitForReadyRead(kToolLimitMs))
            return QStringLiteral("Xvfb named no display");
        number += server.readAllStandardOutput();
    }
    displayName = u':' + QString::fromLatin1(number.trimmed());
    return std::nullopt;
}

std::optional<QString> XDisplay::startWindowManager()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    windowManager.setProcessEnvironment(environment);
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.setStandardErrorFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager.waitForStarted(kToolLimitMs))
        return QStringLiteral("openbox did not start");
    // The number of desktops is published early in openbox's start; a window
    // mapped while openbox still sets itself up can be left unmanaged and
    // unmapped, so it gets a moment more after that.
    for (int tries = 0; tries < 100; ++tries) {
        if (!xdotool({QStringLiteral("get_num_desktops")}).trimmed().isEmpty()) {
            // The wait doubles as the pause: false after two seconds means openbox is still
            // running, true that it ended within them.
            if (windowManager.waitForFinished(kWindowManagerSettleMs))
                return QStringLiteral("openbox ended at once");
            return std::nullopt;
        }
        // Spaces the tries a tenth of a second apart, about 10 seconds in all besides the time of
        // the xdotool calls.
        if (windowManager.waitForFinished(100))
            return QStringLiteral("openbox ended at once");
    }
    return QStringLiteral("openbox did not take over the display");
}

QString XDisplay::xdotool(const QStringList &args) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    tool.setProcessEnvironment(environment);
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(QStringLiteral("xdotool"), args);
    // A tool that cannot be started ends up here as well, so callers see the same empty string for
    // a missing tool, a timeout and a search without a match.
    if (!tool.waitForFinished(kXdotoolLimitMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

std::optional<QString> XDisplay::findWindow(const QString &title) const
{
    // xdotool takes the name as a regular expression that may match anywhere, hence the escaping
    // and the anchors: "v1.0" is sent as "^v1\.0$", which matches neither "v1x0" nor "v1.0 beta".
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   u'^' + QRegularExpression::escape(title) + u'$'});
    const QStringList windows = found.split(u'\n', Qt::SkipEmptyParts);
    if (windows.isEmpty())
        return std::nullopt;
    return windows.first();
}

QRect XDisplay::geometry(const QString &window) const
{
    // The move calls keep the size and the set calls keep the top left corner, so the lines may
    // come in any order. X=100 and WIDTH=640 give left 100 and right 739. When xdotool prints
    // nothing, the result is a null rectangle.
    QRect frame;
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    for (const QString &line : shell.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u'=', 0, 0);
        const int value = line.section(u'=', 1).toInt();
        if (name == u"X")
            frame.moveLeft(value);
        else if (name == u"Y")
            frame.moveTop(value);
        else if (name == u"WIDTH")
            frame.setWidth(value);
        else if (name == u"HEIGHT")
            frame.setHeight(value);
    }
    return frame;
}

void XDisplay::click(const QPoint &at) const
{
    // Moving and clicking in one xdotool call leaves no gap between two processes in which the
    // pointer could be moved elsewhere.
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

void XDisplay::clickIn(const QString &window, const QPoint &at) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

QImage XDisplay::screenshot() const
{
    // Each shot overwrites the same file; the returned QImage holds its pixels in memory, so
    // earlier shots stay valid.
    const QString path = shots.filePath(QStringLiteral("screen.png"));
    QProcess import;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    import.setProcessEnvironment(environment);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    if (!import.waitForFinished(kToolLimitMs)) {
        import.kill();
        import.waitForFinished();
        return {};
    }
    return QImage(path);
}
