#include "launch_activation.h"

#include <gtest/gtest.h>

namespace {

// GNOME's startup id: the shell's name, the application's in UTF-8 with a
// space, a serial and the host, then the time of the click.
const QByteArray kGnomeId = QByteArrayLiteral("gnome-shell/Zorva 随行连接器/14380-4-vm_TIME1385965");
// KDE's: host, seconds, microseconds and process, then the time.
const QByteArray kKdeId = QByteArrayLiteral("vm;1702834567;417593;14380_TIME1385965");
// A Wayland activation token as KWin gives it.
const QByteArray kToken = QByteArrayLiteral("{3a8f5e1c-2b7d-4c9e-a1f0-6d2e8b4c7a95}");

TEST(LaunchActivationTest, StartupTimeComesFromTheIdsTimeSuffix)
{
    const struct {
        QByteArray startupId;
        quint32 time;
    } cases[] = {
        {kGnomeId, 1385965},
        {kKdeId, 1385965},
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

// What a launcher may give: UTF-8 without control characters, spaces
// inside, up to 1024 bytes. Taken from the environment, each accepted value
// comes through the hand-over line unchanged, and a line that carries any
// other value hands over nothing of it.
TEST(LaunchActivationTest, LaunchersValuesAreTakenAndCrossTheHandOverLineUnchanged)
{
    const QByteArray longest = QByteArray("随").repeated(341) + 'x';
    const struct {
        QByteArray value;
        bool accepted;
    } cases[] = {
        {kGnomeId, true},
        {kKdeId, true},
        {kToken, true},
        {"launch_TIME5", true},
        {" spaces  at both ends ", true},
        {"100% \"quoted\" back\\slash+plus", true},
        {longest, true},
        {longest + 'x', false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"delete\x7f", false},
        {"c1 control \xc2\x85", false},
        {"not utf-8 \xff", false},
        {"overlong \xc0\xa0", false},
        {"cut short \xe9\x9a", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QByteArray expected = c.accepted ? c.value : QByteArray();
        qputenv("XDG_ACTIVATION_TOKEN", c.value);
        qputenv("DESKTOP_STARTUP_ID", c.value);
        const LaunchActivation launch = LaunchActivation::fromEnvironment();
        EXPECT_EQ(launch.token, expected);
        EXPECT_EQ(launch.startupId, expected);

        const QByteArray line = LaunchActivation {c.value, c.value}.toLine();
        EXPECT_EQ(line.count(' '), 1);
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_LE(line.size() + 1, LaunchActivation::kMaxLineLength);
        const LaunchActivation back = LaunchActivation::fromLine(line + '\n');
        EXPECT_EQ(back.token, expected);
        EXPECT_EQ(back.startupId, expected);
    }
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

TEST(LaunchActivationTest, HandOverLineKeepsBothValuesApart)
{
    const LaunchActivation cases[] = {
        {"token-1", "launch_TIME5"},
        {kGnomeId, kGnomeId},
        {"", kKdeId},
        {kToken, ""},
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
    // Control characters in a line are nobody's token, encoded or not.
    EXPECT_TRUE(LaunchActivation::fromLine("to\x01ken id\n").token.isEmpty());
    EXPECT_TRUE(LaunchActivation::fromLine("to%01ken id\n").token.isEmpty());
}

} // namespace
