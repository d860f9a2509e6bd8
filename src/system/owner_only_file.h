#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

// Replaces path in one step (an owner-only temporary file in the same folder,
// written out to disk, then renamed over path). A crash at any moment leaves
// the old file or the new one, whole. Fails with the system's description.
Result<void> writeOwnerOnly(const QString &path, const QByteArray &bytes);
