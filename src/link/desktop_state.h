#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// One poll answer split into its fifteen lines. Every text field views a
// NUL-ended line inside the caller's buffer; the record owns nothing.
struct DesktopState {
    std::string_view format;
    std::string_view status;
    std::string_view deviceName;
    std::string_view zorvaState;
    std::string_view zorvaDetail;
    std::string_view notice;
    std::string_view projects;
    std::string_view pairing;
    std::string_view expiresAtText;
    std::string_view code;
    std::string_view qrSizeText;
    std::string_view qrModules;
    std::string_view updateVersion;
    std::string_view updateURL;
    std::string_view relayProvider;
    int32_t qrSize = 0;
    int64_t expiresAt = 0;
};

inline constexpr std::size_t kDesktopBodyLimit = 36000;
using DesktopBuffer = std::array<char, kDesktopBodyLimit + 1>;

// Copies a poll body of 1 to 36000 bytes into buffer and ends it with NUL;
// false for any other length or a NUL inside the body.
bool desktopIntake(std::span<const char> body, DesktopBuffer &buffer);

// Checks the NUL-ended document in text and fills state; writes NUL over every
// line feed it consumes. After false, state means nothing.
bool desktopParse(char *text, DesktopState &state);
