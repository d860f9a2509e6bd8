#pragma once

#include "result.h"

#include <QString>

// The running application bundle, read afresh at every call. Off macOS the
// bundle is the folder that holds bin/ (with the executable), resources/ and
// Info.plist; on macOS it is the real application bundle.
namespace bundle {

QString executablePath();
QString bundlePath();
QString resourcePath();

// CFBundleIdentifier; fails when absent, empty or not a string.
Result<QString> identifier();

// A string value of the bundle's Info.plist; fails when absent, empty or not
// a string.
Result<QString> infoString(const char *key);

} // namespace bundle
