#pragma once

#include <QString>

// A label names files in the state and autostart folders, so it has to stay one
// path component: not empty, not "." or "..", and without "/".
bool safeLabel(const QString &label);
