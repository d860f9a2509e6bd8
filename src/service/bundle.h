#pragma once

#include <QString>

#include <optional>

// The running application bundle, read afresh at every call. Off macOS the
// bundle is the folder that holds bin/ (with the executable), resources/ and
// Info.plist; on macOS it is the real application bundle.
namespace bundle {

QString executablePath();
QString bundlePath();
QString resourcePath();

// CFBundleIdentifier; nothing when absent, empty or not a string.
std::optional<QString> identifier();

// A string value of the bundle's Info.plist; nothing when absent, empty or
// not a string.
std::optional<QString> infoString(const char *key);

} // namespace bundle
