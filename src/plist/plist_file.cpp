/*
 * Loads property lists through libplist, compares two trees by content, and turns strings or whole
 * trees into Qt values. Loading runs from file to bytes to node tree, and a failure at any stage
 * comes back as a null Ptr, so a caller cannot tell an unreadable file from malformed data.
 * Comparison is recursive: containers hand each child back to sameContent. The extracting
 * functions copy libplist's C buffers into Qt types, free them, and report trouble as a Failure.
 */
#include "plist_file.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace plistfile {

Ptr read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return parse(file.readAll());
}

Ptr parse(const QByteArray &bytes)
{
    // Stays null for empty input or when parsing fails; the null is the only failure signal.
    plist_t node = nullptr;
    if (!bytes.isEmpty())
        plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &node);
    return Ptr(node);
}

Ptr readDictionary(const QString &path)
{
    Ptr node = read(path);
    if (node && plist_get_node_type(node.get()) != PLIST_DICT)
        return nullptr;
    return node;
}

namespace {

bool sameDictionary(plist_t a, plist_t b)
{
    // The loop walks only the keys of a, so without this {x:1} would equal {x:1, y:2}. Key order
    // does not matter.
    if (plist_dict_get_size(a) != plist_dict_get_size(b))
        return false;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(a, &it);
    bool same = true;
    while (same) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(a, it, &key, &value);
        if (!key)
            break;
        // A key absent from b yields null here, which sameContent reports as different.
        same = sameContent(value, plist_dict_get_item(b, key));
        // The key is the caller's copy, while value still belongs to a and must not be freed.
        std::free(key);
    }
    std::free(it);
    return same;
}

bool sameArray(plist_t a, plist_t b)
{
    const uint32_t count = plist_array_get_size(a);
    if (count != plist_array_get_size(b))
        return false;
    // Order counts here: [1, 2] and [2, 1] differ at index 0.
    for (uint32_t i = 0; i < count; ++i) {
        if (!sameContent(plist_array_get_item(a, i), plist_array_get_item(b, i)))
            return false;
    }
    return true;
}

bool sameString(plist_t a, plist_t b)
{
    char *x = nullptr;
    char *y = nullptr;
    plist_get_string_val(a, &x);
    plist_get_string_val(b, &y);
    const bool same = x && y && std::strcmp(x, y) == 0;
    std::free(x);
    std::free(y);
    return same;
}

} // namespace

bool sameContent(plist_t a, plist_t b)
{
    // Two nulls are equal; a null never equals a node.
    if (!a || !b)
        return a == b;
    const plist_type type = plist_get_node_type(a);
    if (type != plist_get_node_type(b))
        return false;
    switch (type) {
    case PLIST_DICT:
        return sameDictionary(a, b);
    case PLIST_ARRAY:
        return sameArray(a, b);
    case PLIST_STRING:
        return sameString(a, b);
    case PLIST_BOOLEAN:
        return (plist_bool_val_is_true(a) != 0) == (plist_bool_val_is_true(b) != 0);
    case PLIST_UINT: {
        uint64_t x = 0;
        uint64_t y = 0;
        plist_get_uint_val(a, &x);
        plist_get_uint_val(b, &y);
        return x == y;
    }
    default:
        // Node kinds the agent never holds (reals, dates, data) compare by libplist.
        return plist_compare_node_value(a, b) != 0;
    }
}

Result<QString> stringValue(plist_t dict, const char *key)
{
    const Failure missing(QStringLiteral("no string under %1").arg(QLatin1String(key)));
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return missing;
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return missing;
    char *value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return missing;
    const QString text = QString::fromUtf8(value);
    std::free(value);
    return text;
}

Result<QByteArray> toXml(plist_t node)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return Failure(QStringLiteral("cannot write the property list as XML"));
    // Copies the text, so libplist's buffer can be released before returning.
    QByteArray bytes(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return bytes;
}

} // namespace plistfile
