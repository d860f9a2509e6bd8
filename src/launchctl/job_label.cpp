/*
 * Tests whether a label can be built into a file path.
 */
#include "job_label.h"

bool safeLabel(const QString &label)
{
    return !label.isEmpty() && label != QLatin1String(".") && label != QLatin1String("..")
        && !label.contains(QLatin1Char('/'));
}
