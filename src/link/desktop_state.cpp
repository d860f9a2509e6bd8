#include "desktop_state.h"

#include <cstring>

namespace {

constexpr std::string_view kFormatTag = "zorva-connector-desktop/2";
constexpr std::string_view kStatuses[] = {"idle", "connecting", "online", "offline", "error"};
constexpr std::string_view kRelayProviders[] = {"marrowfin", "thirdparty"};

// The record's fields in document line order.
constexpr std::string_view DesktopState::*kLines[] = {
    &DesktopState::format,        &DesktopState::status,       &DesktopState::deviceName,
    &DesktopState::zorvaState,    &DesktopState::zorvaDetail,  &DesktopState::notice,
    &DesktopState::projects,      &DesktopState::pairing,      &DesktopState::expiresAtText,
    &DesktopState::code,          &DesktopState::qrSizeText,   &DesktopState::qrModules,
    &DesktopState::updateVersion, &DesktopState::updateURL,    &DesktopState::relayProvider,
};

constexpr std::size_t kMaxSideDigits = 3;
constexpr std::size_t kMaxExpiryDigits = 15;
constexpr std::size_t kCodeDigits = 6;
constexpr int64_t kSmallestSide = 21;
constexpr int64_t kLargestSide = 177;

template <std::size_t N>
bool isOneOf(std::string_view text, const std::string_view (&allowed)[N])
{
    for (std::string_view candidate : allowed) {
        if (text == candidate)
            return true;
    }
    return false;
}

bool isDecimal(std::string_view text, std::size_t maxLength)
{
    if (text.size() > maxLength)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Callers have checked that text is at most fifteen digits, so the value fits.
int64_t decimalValue(std::string_view text)
{
    int64_t value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// The matrix line can be 31329 bytes, by far the longest thing the parser
// looks at. It is checked without an early exit, into one accumulator per
// byte of a fixed-size block, so the compiler turns the loop into wide
// compares even at -O2.
bool isModuleMatrix(std::string_view line)
{
    constexpr std::size_t kBlock = 32;
    unsigned char lanes[kBlock] = {};
    std::size_t i = 0;
    for (; i + kBlock <= line.size(); i += kBlock) {
        for (std::size_t j = 0; j < kBlock; ++j)
            lanes[j] |= static_cast<unsigned char>(line[i + j] - '0') & 0xFE;
    }
    unsigned char bad = 0;
    for (; i < line.size(); ++i)
        bad |= static_cast<unsigned char>(line[i] - '0') & 0xFE;
    for (unsigned char lane : lanes)
        bad |= lane;
    return bad == 0;
}

bool isQrSide(int64_t side)
{
    return side >= kSmallestSide && side <= kLargestSide && (side - 1) % 4 == 0;
}

} // namespace

bool desktopIntake(std::span<const char> body, DesktopBuffer &buffer)
{
    if (body.empty() || body.size() > kDesktopBodyLimit)
        return false;
    // A NUL inside the body would end the document early once it sits in the
    // NUL-ended buffer, so such a body is refused outright.
    if (std::memchr(body.data(), '\0', body.size()) != nullptr)
        return false;
    std::memcpy(buffer.data(), body.data(), body.size());
    buffer[body.size()] = '\0';
    return true;
}

bool desktopParse(char *text, DesktopState &state)
{
    char *position = text;
    for (std::string_view DesktopState::*line : kLines) {
        // strchr stops at the buffer's NUL, so the search never needs the
        // length and every byte is visited once.
        char *lineFeed = std::strchr(position, '\n');
        if (lineFeed == nullptr)
            return false;
        *lineFeed = '\0';
        state.*line = std::string_view(position, static_cast<std::size_t>(lineFeed - position));
        position = lineFeed + 1;
    }
    if (*position != '\0')
        return false;

    if (state.format != kFormatTag || !isOneOf(state.relayProvider, kRelayProviders)
        || !isOneOf(state.status, kStatuses))
        return false;

    state.qrSize = 0;
    state.expiresAt = 0;
    if (state.pairing != "code")
        return true;

    if (state.status != "online" || !isDecimal(state.qrSizeText, kMaxSideDigits)
        || !isDecimal(state.expiresAtText, kMaxExpiryDigits)
        || !isDecimal(state.code, kCodeDigits) || state.code.size() != kCodeDigits)
        return false;
    const int64_t side = decimalValue(state.qrSizeText);
    if (!isQrSide(side) || state.qrModules.size() != static_cast<std::size_t>(side * side)
        || !isModuleMatrix(state.qrModules))
        return false;

    state.qrSize = static_cast<int32_t>(side);
    state.expiresAt = decimalValue(state.expiresAtText);
    return state.expiresAt > 0;
}
