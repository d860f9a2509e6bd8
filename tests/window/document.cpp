/*
 * Builds the desktop states that the window tests render. A Document owns the texts, withCode
 * turns it into one that offers a pairing code, and state() fills a DesktopState from the current
 * members. Take the state after the last change to the Document, since its texts are viewed and
 * not owned by the record.
 */
#include "document.h"

// Overwrites status, pairing and code as well as the matrix and expiry, and returns the same
// object so calls can be chained.
Document &Document::withCode(int side, int64_t expiry, int seed)
{
    status = "online";
    pairing = "code";
    code = "428913";
    qrSize = side;
    qrModules = qrPattern(side, seed);
    expiresAt = expiry;
    return *this;
}

DesktopState Document::state() const
{
    DesktopState state;
    state.format = "zorva-connector-desktop/2";
    state.status = status;
    state.deviceName = deviceName;
    state.zorvaState = zorvaState;
    state.zorvaDetail = zorvaDetail;
    state.notice = notice;
    state.projects = projects;
    state.pairing = pairing;
    state.code = code;
    state.qrModules = qrModules;
    state.updateVersion = updateVersion;
    state.updateURL = updateURL;
    state.relayProvider = relayProvider;
    state.qrSize = qrSize;
    state.expiresAt = expiresAt;
    return state;
}

// Modules are stored row by row, '1' for dark, with (r, c) at r * side + c. The same side and seed
// give the same matrix.
std::string qrPattern(int side, int seed)
{
    std::string modules(std::size_t(side * side), '0');
    const auto finder = [&](int top, int left) {
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                // The outer ring of the 7 × 7 square and its 3 × 3 centre are dark, with a light
                // ring between them.
                const bool ring = r == 0 || r == 6 || c == 0 || c == 6;
                const bool core = r >= 2 && r <= 4 && c >= 2 && c <= 4;
                modules[std::size_t((top + r) * side + left + c)] = ring || core ? '1' : '0';
            }
    };
    // With side 21 the squares start at (0, 0), (0, 14) and (14, 0).
    finder(0, 0);
    finder(0, side - 7);
    finder(side - 7, 0);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            // Eight wide, not seven, so the light line around each finder keeps its initial '0'.
            const bool inFinder = (r < 8 && c < 8) || (r < 8 && c >= side - 8) || (r >= side - 8 && c < 8);
            if (inFinder)
                continue;
            // Row and column 6 alternate between the finders: (6, 8) sums to 14 and is dark, (6,
            // 9) is light.
            if (r == 6 || c == 6)
                modules[std::size_t(r * side + c)] = (r + c) % 2 == 0 ? '1' : '0';
            else
                modules[std::size_t(r * side + c)] = ((r * 7 + c * 13 + seed) * 2654435761u >> 13) % 2 ? '1' : '0';
        }
    return modules;
}
