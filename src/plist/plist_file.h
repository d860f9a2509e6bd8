#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <memory>
#include <type_traits>

// Property lists through libplist's C API, owned by unique pointers.
namespace plistfile {

struct Free {
    void operator()(plist_t node) const { plist_free(node); }
};
using Ptr = std::unique_ptr<std::remove_pointer_t<plist_t>, Free>;

// XML or binary; null when the file is missing, unreadable or not a property list.
Ptr read(const QString &path);
// The same for bytes already read.
Ptr parse(const QByteArray &bytes);
// As read, but null unless the top level is a dictionary.
Ptr readDictionary(const QString &path);

// Equality by content: types, keys, array order and scalar values. An integer
// equals the same integer of any stored width; booleans compare by truth.
bool sameContent(plist_t a, plist_t b);

// The string stored under key in dict; fails when dict is no dictionary or
// holds no string there.
Result<QString> stringValue(plist_t dict, const char *key);

// Apple's XML property list format; fails when libplist cannot serialise.
Result<QByteArray> toXml(plist_t node);

} // namespace plistfile
