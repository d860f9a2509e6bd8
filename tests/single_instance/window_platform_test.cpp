#include "window_platform.h"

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

} // namespace
