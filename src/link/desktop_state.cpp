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
// reads. Its check is fused with the line-feed search: whole blocks of "0"
// and "1" are skipped (they hold no line feed), so the line is read once.
// Each block is checked without an early exit, so the loop becomes wide
// compares with one reduction per block; where the processor has AVX2 a
// second copy uses it. The copy is chosen at load time through an ELF ifunc,
// so only x86-64 ELF systems get it; elsewhere the portable loop is built.
#if defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
const char *skipModuleBlocks(const char *from, const char *end)
{
    constexpr std::ptrdiff_t kBlock = 512;
    while (end - from >= kBlock) {
        unsigned char bad = 0;
        for (std::ptrdiff_t i = 0; i < kBlock; ++i)
            bad |= static_cast<unsigned char>(from[i] - '0') & 0xFE;
        if (bad != 0)
            break;
        from += kBlock;
    }
    return from;
}

bool isModuleText(std::string_view text)
{
    unsigned char bad = 0;
    for (char c : text)
        bad |= static_cast<unsigned char>(c - '0') & 0xFE;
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
    char *const end = text + std::strlen(text);
    std::size_t modulesChecked = 0;
    for (std::string_view DesktopState::*line : kLines) {
        char *from = position;
        if (line == &DesktopState::qrModules) {
            from = const_cast<char *>(skipModuleBlocks(position, end));
            modulesChecked = static_cast<std::size_t>(from - position);
        }
        auto *lineFeed = static_cast<char *>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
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
        || !isModuleText(state.qrModules.substr(modulesChecked)))
        return false;

    state.qrSize = static_cast<int32_t>(side);
    state.expiresAt = decimalValue(state.expiresAtText);
    return state.expiresAt > 0;
}
