#pragma once

#include <QPalette>

#include <optional>

// The desktop's preference between a light and a dark appearance.
enum class ColorScheme { noPreference, dark, light };

// Dark when the palette's window colour is dark: Qt 6.4 has no colour-scheme
// query, and the palette is what the desktop theme actually hands us.
bool darkPalette(const QPalette &palette);

// The application palette that scheme asks for: none while the platform's
// own palette already has that appearance (or there is no preference), else
// our own light or dark one.
std::optional<QPalette> schemePalette(ColorScheme scheme, const QPalette &platform);
