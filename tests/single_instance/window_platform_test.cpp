#include "window_platform.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

TEST(WindowPlatformTest, GnomesWaylandSessionSendsTheWindowToXwaylandUnlessTheUserChose)
{
    const struct {
        SessionFacts session;
        QByteArray platform;
    } cases[] = {
        {{"", "wayland", "GNOME", ":0"}, "xcb;wayland"},
        {{"", "wayland", "ubuntu:GNOME", ":0"}, "xcb;wayland"},
        // The user's own choice stands.
        {{"wayland", "wayland", "GNOME", ":0"}, ""},
        {{"xcb", "wayland", "GNOME", ":0"}, ""},
        // No Xwayland to go to.
        {{"", "wayland", "GNOME", ""}, ""},
        // Compositors that frame Wayland windows themselves.
        {{"", "wayland", "KDE", ":0"}, ""},
        {{"", "wayland", "sway", ":0"}, ""},
        // Not a Wayland session: Qt's choice is X11 already.
        {{"", "x11", "GNOME", ":0"}, ""},
        {{"", "", "GNOME", ":0"}, ""},
        // A desktop whose name only contains GNOME's.
        {{"", "wayland", "GNOME-Flashback-like", ":0"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.session.requestedPlatform + '|' + c.session.sessionType + '|' + c.session.currentDesktop + '|'
                      + c.session.xDisplay)
                         .toStdString());
        EXPECT_EQ(windowPlatform(c.session), c.platform);
    }
}

// What Qt's application object makes of the arguments: the platform chosen
// for the session unless the user named one, in either of Qt's spellings.
TEST(WindowPlatformTest, APlatformTheUserGivesWins)
{
    const struct {
        QByteArray chosen;
        QList<QByteArray> given;
        QString platform;
    } cases[] = {
        {"minimal", {}, QStringLiteral("minimal")},
        {"minimal", {"-platform", "offscreen"}, QStringLiteral("offscreen")},
        {"minimal", {"--platform", "offscreen"}, QStringLiteral("offscreen")},
        {"minimal", {"-platform", "offscreen", "-platform"}, QStringLiteral("offscreen")},
        {"", {"-platform", "minimal"}, QStringLiteral("minimal")},
    };
    for (auto c : cases) {
        SCOPED_TRACE((c.chosen + " with " + c.given.join(' ')).toStdString());
        QByteArray program = QByteArrayLiteral("zorva-connector");
        std::vector<char *> argv {program.data()};
        for (QByteArray &argument : c.given)
            argv.push_back(argument.data());
        std::vector<char *> arguments = argumentsWithPlatform(int(argv.size()), argv.data(), c.chosen);
        int count = int(arguments.size()) - 1;
        const QGuiApplication app(count, arguments.data());
        EXPECT_EQ(QGuiApplication::platformName(), c.platform);
    }
}

} // namespace
