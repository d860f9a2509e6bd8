// Feeds arbitrary bytes through the poll body intake and the desktop state
// parser, and checks on every accepted document what the window relies on.
#include "desktop_state.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> allowed)
{
    for (std::string_view candidate : allowed) {
        if (text == candidate)
            return true;
    }
    return false;
}

bool allDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void checkAccepted(const DesktopBuffer &buffer, std::size_t length, const DesktopState &state)
{
    const std::string_view fields[] = {
        state.format,        state.status,    state.deviceName,    state.zorvaState,    state.zorvaDetail,
        state.notice,        state.projects,  state.pairing,       state.expiresAtText, state.code,
        state.qrSizeText,    state.qrModules, state.updateVersion, state.updateURL,     state.relayProvider,
    };
    // The fifteen fields tile the body in order, each followed by the NUL
    // that replaced its line feed, and nothing lies past the last one.
    const char *expected = buffer.data();
    for (std::string_view field : fields) {
        require(field.data() == expected);
        require(field.data() + field.size() < buffer.data() + length);
        require(field.data()[field.size()] == '\0');
        require(std::memchr(field.data(), '\n', field.size()) == nullptr);
        expected += field.size() + 1;
    }
    require(expected == buffer.data() + length);
    require(buffer[length] == '\0');

    require(state.format == "zorva-connector-desktop/2");
    require(isOneOf(state.status, {"idle", "connecting", "online", "offline", "error"}));
    require(isOneOf(state.relayProvider, {"marrowfin", "thirdparty"}));

    const bool codeOffered = state.pairing == "code";
    require((state.expiresAt > 0) == codeOffered);
    require((state.qrSize != 0) == codeOffered);
    if (!codeOffered) {
        require(state.qrSize == 0 && state.expiresAt == 0);
        return;
    }
    require(state.status == "online");
    require(state.code.size() == 6 && allDigits(state.code));
    require(state.qrSize >= 21 && state.qrSize <= 177 && (state.qrSize - 1) % 4 == 0);
    const std::size_t side = static_cast<std::size_t>(state.qrSize);
    require(state.qrModules.size() == side * side);
    for (char module : state.qrModules)
        require(module == '0' || module == '1');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static const auto buffer = std::make_unique<DesktopBuffer>();
    const std::span<const char> body(reinterpret_cast<const char *>(data), size);

    const bool taken = desktopIntake(body, *buffer);
    const bool expectTaken = size >= 1 && size <= kDesktopBodyLimit && std::memchr(data, '\0', size) == nullptr;
    require(taken == expectTaken);
    if (!taken)
        return 0;
    require(std::memcmp(buffer->data(), data, size) == 0 && (*buffer)[size] == '\0');

    DesktopState state;
    if (desktopParse(buffer->data(), state))
        checkAccepted(*buffer, size, state);
    return 0;
}
