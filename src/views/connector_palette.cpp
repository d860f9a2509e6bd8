/*
 * Decides whether the application needs a palette of its own, and builds it. schemePalette
 * compares the requested scheme with the appearance darkPalette reads from the platform's window
 * colour and returns nothing when the two agree. Otherwise ownPalette fills the three colour
 * groups from one of two constant shade tables, borrowing just the highlight colours. No state is
 * kept, so pass the platform's palette and not an earlier result, which would be judged by our own
 * colours.
 */
#include "connector_palette.h"

namespace {

// Filled by position, and the fields share one type: a swapped pair still compiles and shows up
// only as wrong colours.
struct Shades {
    QColor window, base, alternateBase, text, button, disabledText, disabledBase, link;
};

// Close to the desktop conventions the design was drawn with: the cards
// (base) a step away from the window colour, quieter for disabled controls.
constexpr Shades kLight{QColor(236, 236, 236), QColor(255, 255, 255), QColor(245, 245, 245), QColor(29, 29, 31),
                        QColor(246, 246, 246), QColor(29, 29, 31, 110), QColor(236, 236, 236), QColor(0, 102, 204)};
constexpr Shades kDark{QColor(50, 50, 52), QColor(30, 30, 32), QColor(40, 40, 42), QColor(235, 235, 240),
                       QColor(70, 70, 74), QColor(235, 235, 240, 100), QColor(44, 44, 46), QColor(65, 156, 255)};

QPalette ownPalette(const Shades &s, const QPalette &platform)
{
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Disabled text is the text colour made translucent, alpha 110 of 255 in the light table,
        // so it lets its background through.
        const QColor text = disabled ? s.disabledText : s.text;
        palette.setColor(group, QPalette::Window, s.window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, disabled ? s.disabledBase : s.base);
        palette.setColor(group, QPalette::AlternateBase, s.alternateBase);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, s.disabledText);
        palette.setColor(group, QPalette::Button, s.button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, s.base);
        palette.setColor(group, QPalette::ToolTipText, s.text);
        palette.setColor(group, QPalette::Link, s.link);
        palette.setColor(group, QPalette::LinkVisited, s.link);
        // The bevels of the platform's style, from the same scale.
        palette.setColor(group, QPalette::Light, s.button.lighter(130));
        // Percentages of the HSV value, capped at white: the light button's 246 would reach 283
        // here, so Light and Midlight both end up white there.
        palette.setColor(group, QPalette::Midlight, s.button.lighter(115));
        palette.setColor(group, QPalette::Mid, s.button.darker(130));
        palette.setColor(group, QPalette::Dark, s.button.darker(160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        // The desktop's accent stays the user's choice.
        palette.setColor(group, QPalette::Highlight, platform.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText, platform.color(group, QPalette::HighlightedText));
    }
    return palette;
}

} // namespace

bool darkPalette(const QPalette &palette)
{
    // Lightness is the mean of the largest and smallest channel: kDark's window (50, 50, 52) gives
    // 51, kLight's 236.
    return palette.color(QPalette::Window).lightness() < 128;
}

std::optional<QPalette> schemePalette(ColorScheme scheme, const QPalette &platform)
{
    // Light asked for on a dark platform compares false with true and goes on; on a light one,
    // false equals false and nothing is returned.
    if (scheme == ColorScheme::noPreference || (scheme == ColorScheme::dark) == darkPalette(platform))
        return std::nullopt;
    return ownPalette(scheme == ColorScheme::dark ? kDark : kLight, platform);
}
