/*
 * Decides whether a body is a valid desktop document and returns its lines and numbers. The intake
 * rule comes first, then the split into fifteen lines, then the rules for single lines. The code,
 * its expiry and the QR matrix are checked only when the pairing line is "code"; otherwise both
 * numbers stay 0.
 */
#include "desktop_oracle.h"

namespace {

bool isOneOf(const std::string &text, const std::vector<std::string> &allowed)
{
    for (const std::string &candidate : allowed) {
        if (text == candidate)
            return true;
    }
    return false;
}

// True for an empty text as well, so callers must rule that out by length or by value.
bool onlyDigits(const std::string &text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The text holds at most fifteen digits here; an empty text is 0.
int64_t valueOf(const std::string &digits)
{
    // Fifteen digits reach 999999999999999 at most, far below the limit of int64_t.
    int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// The pieces between line feeds; rest is what follows the last one.
std::vector<std::string> splitAtLineFeeds(std::string_view body, std::string &rest)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = body.find('\n'); end != std::string_view::npos; end = body.find('\n', start)) {
        lines.emplace_back(body.substr(start, end - start));
        start = end + 1;
    }
    // Empty exactly when the body ends with a line feed; without any line feed it is the whole
    // body.
    rest = body.substr(start);
    return lines;
}

} // namespace

bool oracleTakes(std::string_view body)
{
    return !body.empty() && body.size() <= 36000 && body.find('\0') == std::string_view::npos;
}

std::optional<OracleDocument> oracleRead(std::string_view body)
{
    if (!oracleTakes(body))
        return std::nullopt;

    std::string afterLastLineFeed;
    const std::vector<std::string> lines = splitAtLineFeeds(body, afterLastLineFeed);
    // Exactly fifteen line feeds, the last one ending the body: a last line without its line feed
    // is refused.
    if (lines.size() != 15 || !afterLastLineFeed.empty())
        return std::nullopt;

    const std::string &format = lines[0];
    const std::string &status = lines[1];
    const std::string &pairing = lines[7];
    const std::string &expiresAtText = lines[8];
    const std::string &code = lines[9];
    const std::string &qrSizeText = lines[10];
    const std::string &qrModules = lines[11];
    const std::string &relayProvider = lines[14];

    if (format != "zorva-connector-desktop/2")
        return std::nullopt;
    if (!isOneOf(status, {"idle", "connecting", "online", "offline", "error"}))
        return std::nullopt;
    if (!isOneOf(relayProvider, {"marrowfin", "thirdparty"}))
        return std::nullopt;

    OracleDocument document{lines, 0, 0};
    if (pairing != "code")
        return document;

    if (status != "online")
        return std::nullopt;
    // The length is tested before the value is read, which keeps valueOf in range. Leading zeros
    // pass: "021" is 21.
    if (qrSizeText.size() > 3 || !onlyDigits(qrSizeText))
        return std::nullopt;
    if (expiresAtText.size() > 15 || !onlyDigits(expiresAtText))
        return std::nullopt;
    if (code.size() != 6 || !onlyDigits(code))
        return std::nullopt;
    const int64_t side = valueOf(qrSizeText);
    // Sides run 21, 25, 29 and so on to 177. An empty size line reads as 0 and is refused here.
    if (side < 21 || side > 177 || (side - 1) % 4 != 0)
        return std::nullopt;
    // One character per module: side 21 needs exactly 441.
    if (qrModules.size() != static_cast<std::size_t>(side * side))
        return std::nullopt;
    for (char module : qrModules) {
        if (module != '0' && module != '1')
            return std::nullopt;
    }

    document.qrSize = side;
    document.expiresAt = valueOf(expiresAtText);
    // Refuses an empty expiry line and one of zeros only, both of which read as 0.
    if (document.expiresAt <= 0)
        return std::nullopt;
    return document;
}
