/*
 * Tests how the window follows the desktop's light or dark preference, from the portal's answer to
 * the painted colours. A ScriptedPortal on a private session bus plays the desktop: its stored
 * value answers the first read, and setColorScheme announces later changes. The window tests give
 * the controller a connection to that bus, wait until the palette has reached a view, and then
 * look at palettes or grabbed pixels. The table test drives ColorSchemePortal alone, and the last
 * test checks when desktopSessionBus finds a bus.
 */
#include "color_scheme_portal.h"
#include "scripted_portal.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Plain patches of the window, away from text and outlines.
constexpr QPoint kCanvas(8, 80);
// The left card starts at (24, 92) and its lowest child ends 361 down, so 408 down is bare card.
constexpr QPoint kCard(24 + 10, 92 + 408);
// The right card's origin (324, 92), the field's offset in it (18, 66), then 250 of the field's
// 268 units across and 13 of its 27 down, to the right of a short name.
constexpr QPoint kNameField(324 + 18 + 250, 92 + 66 + 13);

struct Look {
    QColor canvas, card, field;
};

class AppearanceTest : public WindowTest {
protected:
    AppearanceTest() { EXPECT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }
    ~AppearanceTest() override
    {
        // The controller goes before the named connection it was given, and the bus member ends
        // only after this body. The palette belongs to the application, so a dark one left behind
        // would break the light start that the next test asserts.
        controller.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("window"));
        QApplication::setPalette(QPalette());
    }

    Look look()
    {
        // The points are window units used as image pixels, so they hit their patches at a device
        // pixel ratio of 1.
        const QImage shot = window()->grab().toImage();
        return {shot.pixelColor(kCanvas), shot.pixelColor(kCard), shot.pixelColor(kNameField)};
    }
    // Once the application's palette has reached the window's views, which
    // Qt tells them after the change.
    bool dark() const { return darkPalette(controller->controls().zorva->palette()); }

    PrivateSessionBus bus;
};

// Sum of the three channel differences, from 0 to 765; grey 45 against grey 57 gives 3 × 12 = 36.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST_F(AppearanceTest, FollowsTheDesktopFromLightToDarkAndBackWhileRunning)
{
    ASSERT_FALSE(dark()) << "the test platform's own palette is light";
    ScriptedPortal portal(bus, QVariant(2u));
    Document document;
    render(document);
    // Taken before the controller follows anything, so the comparison at the end is with the
    // platform's own colours.
    const Look platform = look();
    controller->followDesktopAppearance(bus.connect(QStringLiteral("window")));
    // The first read must be answered before the change is announced; otherwise the dark look
    // could come from that read and not from the announcement.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads == 1; }));

    portal.setColorScheme(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dark(); }));
    const Look darkLook = look();
    EXPECT_LT(darkLook.canvas.lightness(), 100);
    EXPECT_LT(darkLook.card.lightness(), 100);
    EXPECT_NE(darkLook.card, darkLook.canvas);
    EXPECT_GE(distance(darkLook.field, darkLook.card), 36) << "the name field must stand out from the card";
    EXPECT_GT(views().zorva->palette().color(QPalette::WindowText).lightness(), 180);
    EXPECT_GT(connectorColor(ConnectorColor::secondaryLabelColor, views().zorva->palette()).lightness(), 180);

    portal.setColorScheme(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dark(); }));
    const Look back = look();
    EXPECT_EQ(back.canvas, platform.canvas);
    EXPECT_EQ(back.card, platform.card);
    EXPECT_EQ(back.field, platform.field);
}

TEST_F(AppearanceTest, DarkFromTheStart)
{
    ScriptedPortal portal(bus, QVariant(1u));
    // Nothing is announced here, so only the stored value can turn the window dark.
    controller->followDesktopAppearance(bus.connect(QStringLiteral("window")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dark(); }));
}

// What the portal's first answer and its announcements mean.
TEST_F(AppearanceTest, PreferenceReadAndAnnounced)
{
    struct Case {
        const char *name;
        std::optional<QVariant> stored; // none: no such setting
        bool portalRuns;
        ColorScheme first;
    };
    const Case cases[] = {
        {"dark", QVariant(1u), true, ColorScheme::dark},
        {"light", QVariant(2u), true, ColorScheme::light},
        {"no preference", QVariant(0u), true, ColorScheme::noPreference},
        {"unknown value", QVariant(7u), true, ColorScheme::noPreference},
        {"a text", QVariant(QStringLiteral("dark")), true, ColorScheme::noPreference},
        {"a signed number", QVariant(1), true, ColorScheme::noPreference},
        {"not found", std::nullopt, true, ColorScheme::noPreference},
        {"no portal", QVariant(1u), false, ColorScheme::noPreference},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The portal is optional so that the last case can run on a bus where nobody answers.
        std::optional<ScriptedPortal> portal;
        if (c.portalRuns)
            portal.emplace(bus, c.stored);
        // Each case has its own connection name. The inner block ends the watcher before that
        // connection is closed.
        const QString connection = QString::fromUtf8(c.name);
        {
            ColorSchemePortal watcher(bus.connect(connection));
            QSignalSpy changes(&watcher, &ColorSchemePortal::schemeChanged);
            if (c.first == ColorScheme::noPreference) {
                // No signal is expected, so there is nothing to wait for; the pause gives a wrong
                // one time to arrive.
                QTest::qWait(300);
                EXPECT_TRUE(changes.isEmpty());
            } else {
                ASSERT_TRUE(changes.wait(5000));
            }
            EXPECT_EQ(watcher.scheme(), c.first);

            if (portal) {
                // Other settings are not the appearance's; a new value is.
                portal->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1u);
                portal->announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1u);
                // Picks a value that differs from the first scheme: dark goes to light, light and
                // no preference go to dark.
                portal->setColorScheme(c.first == ColorScheme::dark ? 2u : 1u);
                ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.scheme() != c.first; }));
                EXPECT_EQ(watcher.scheme(), c.first == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark);
                // One signal per change: a first scheme of light or dark has already sent one, no
                // preference has not.
                EXPECT_EQ(changes.size(), c.first == ColorScheme::noPreference ? 1 : 2);
                portal->setColorScheme(0);
                ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.scheme() == ColorScheme::noPreference; }));
            }
        }
        QDBusConnection::disconnectFromBus(connection);
    }
}

// Without a session bus of the desktop's, none is asked for, so libdbus
// never launches one of its own.
TEST(DesktopSessionBusTest, OnlyTheDesktopsOwnBus)
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir emptyRuntime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(emptyRuntime.path()));
    EXPECT_FALSE(desktopSessionBus().has_value());

    PrivateSessionBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const std::optional<QDBusConnection> found = desktopSessionBus();
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->isConnected());

    for (const auto &[name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", address}, std::pair{"XDG_RUNTIME_DIR", runtime}}) {
        // A null array means the variable was not set, which differs from set but empty, so it is
        // unset again.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}
