// A person's hands and eyes on GNOME Shell, through the shell's own D-Bus
// interfaces on the session bus: the pointer and keyboard of a remote desktop
// session of mutter's, screenshots, and the shell's script for what the test
// asks of it (which the shell answers in its unsafe mode only). The remote
// desktop session lives as long as this program. Reads one command a line on
// standard input and answers each on one line once the shell has taken it:
//   move X Y         the pointer to X, Y of the layout
//   click            a left click where the pointer is
//   type TEXT        Ctrl+A, then TEXT (ASCII), key by key as a person types
//   press KEY        Return or Escape
//   screenshot PATH  the screen as a PNG at PATH
//   eval SCRIPT      the script's value as JSON, or "error: ..."
// Ends at the end of its input.
#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kLeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h
constexpr quint32 kControl = 0xffe3;
constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kEscape = 0xff1b;
// A person's key: held for a moment, with a pause before the next one, so
// the keys reach the X client through Xwayland in their order.
constexpr int kHoldMs = 60;
constexpr int kBetweenKeysMs = 120;
// A person's click: the pointer comes to rest before the press, and the
// button is held for a moment. A press and release sent right behind the
// motion were often lost on an inactive window: mutter activated it, but the
// program on Xwayland never saw the press.
constexpr int kPointerRestMs = 150;
constexpr int kButtonHoldMs = 80;
// Farther than any screen: the pointer ends in the top left corner.
constexpr double kToTheCorner = -100000;

class Shell {
public:
    bool startRemoteDesktop()
    {
        QDBusInterface desktop(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                               QStringLiteral("org.gnome.Mutter.RemoteDesktop"));
        const QDBusReply<QDBusObjectPath> created = desktop.call(QStringLiteral("CreateSession"));
        if (!created.isValid()) {
            std::fprintf(stderr, "no remote desktop session: %s\n", qPrintable(created.error().message()));
            return false;
        }
        session = std::make_unique<QDBusInterface>(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), created.value().path(),
                                                   QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"));
        return ok(session->call(QStringLiteral("Start")));
    }

    QString run(const QString &line)
    {
        const QString command = line.section(u' ', 0, 0);
        const QString argument = line.section(u' ', 1);
        if (command == u"move") {
            const double x = argument.section(u' ', 0, 0).toDouble();
            const double y = argument.section(u' ', 1, 1).toDouble();
            return ok(session->call(QStringLiteral("NotifyPointerMotionRelative"), kToTheCorner, kToTheCorner))
                    && ok(session->call(QStringLiteral("NotifyPointerMotionRelative"), x, y))
                ? QStringLiteral("ok")
                : QStringLiteral("error: the pointer did not move");
        }
        if (command == u"click") {
            QThread::msleep(kPointerRestMs);
            const bool pressed = ok(session->call(QStringLiteral("NotifyPointerButton"), kLeftButton, true));
            QThread::msleep(kButtonHoldMs);
            return ok(session->call(QStringLiteral("NotifyPointerButton"), kLeftButton, false)) && pressed
                ? QStringLiteral("ok")
                : QStringLiteral("error: no click");
        }
        if (command == u"type") {
            bool typed = key(kControl, true);
            typed = tap(u'a') && typed;
            typed = key(kControl, false) && typed;
            for (const QChar c : argument)
                typed = tap(c.unicode()) && typed;
            return typed ? QStringLiteral("ok") : QStringLiteral("error: keys lost");
        }
        if (command == u"press")
            return tap(argument == u"Return" ? kReturn : kEscape) ? QStringLiteral("ok") : QStringLiteral("error: key lost");
        if (command == u"screenshot") {
            QDBusInterface screenshots(QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
                                       QStringLiteral("org.gnome.Shell.Screenshot"));
            const QDBusMessage taken = screenshots.call(QStringLiteral("Screenshot"), false, false, argument);
            return ok(taken) && taken.arguments().value(0).toBool() ? QStringLiteral("ok")
                                                                    : QStringLiteral("error: no screenshot");
        }
        if (command == u"eval") {
            QDBusInterface shell(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                 QStringLiteral("org.gnome.Shell"));
            const QDBusMessage answer = shell.call(QStringLiteral("Eval"), argument);
            if (!ok(answer))
                return QStringLiteral("error: ") + answer.errorMessage();
            const QString value = answer.arguments().value(1).toString();
            return answer.arguments().value(0).toBool() ? value.simplified() : QStringLiteral("error: ") + value.simplified();
        }
        return QStringLiteral("error: unknown command");
    }

private:
    static bool ok(const QDBusMessage &reply) { return reply.type() == QDBusMessage::ReplyMessage; }

    bool key(quint32 keysym, bool pressed)
    {
        const bool sent = ok(session->call(QStringLiteral("NotifyKeyboardKeysym"), keysym, pressed));
        QThread::msleep(pressed ? kHoldMs : kBetweenKeysMs);
        return sent;
    }

    bool tap(quint32 keysym) { return key(keysym, true) && key(keysym, false); }

    std::unique_ptr<QDBusInterface> session;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Shell shell;
    if (!shell.startRemoteDesktop())
        return 1;
    QTextStream in(stdin);
    QTextStream out(stdout);
    QString line;
    while (in.readLineInto(&line)) {
        out << shell.run(line) << Qt::endl;
    }
    return 0;
}
