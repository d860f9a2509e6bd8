#include "launch_activation.h"

#include <gtest/gtest.h>

namespace {

TEST(LaunchActivationTest, StartupTimeComesFromTheIdsTimeSuffix)
{
    const struct {
        QByteArray startupId;
        quint32 time;
    } cases[] = {
        {"gnome-shell-1234-host-zorva-0_TIME58921", 58921},
        {"kde-launch-_TIME4294967295", 4294967295u},
        {"_TIME1_TIME77", 77},
        {"no-time-at-all", 0},
        {"bad_TIME12x", 0},
        {"too-big_TIME4294967296", 0},
        {"negative_TIME-5", 0},
        {"empty_TIME", 0},
        {"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.startupId.toStdString());
        EXPECT_EQ((LaunchActivation {{}, c.startupId}.startupTime()), c.time);
    }
}

TEST(LaunchActivationTest, HandOverLineKeepsBothValuesApart)
{
    const LaunchActivation cases[] = {
        {"token-1", "launch_TIME5"},
        {"", "launch_TIME5"},
        {"token-1", ""},
        {"", ""},
    };
    for (const LaunchActivation &launch : cases) {
        SCOPED_TRACE(launch.toLine().toStdString());
        const LaunchActivation back = LaunchActivation::fromLine(launch.toLine() + '\n');
        EXPECT_EQ(back.token, launch.token);
        EXPECT_EQ(back.startupId, launch.startupId);
    }
    // A Wayland compositor gets the token, else the startup id GNOME gives instead.
    EXPECT_EQ((LaunchActivation {"token", "id"}.waylandToken()), "token");
    EXPECT_EQ((LaunchActivation {"", "id"}.waylandToken()), "id");
    // Control characters in a line are nobody's token.
    EXPECT_TRUE(LaunchActivation::fromLine("to\x01ken id\n").token.isEmpty());
}

} // namespace
