/*
 * Ties a job to the exact property list it was started from, by path and digest. originOf builds
 * the pair, storeOrigin and loadOrigin move it into and out of a dictionary, and the file
 * functions keep such a dictionary as a record of its own. stillCurrent hashes the file again and
 * compares.
 */
#include "agent_origin.h"

#include "owner_only_file.h"
#include "plist_file.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

constexpr char kPathKey[] = "AgentPath";
constexpr char kDigestKey[] = "AgentDigest";

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Hashes the bytes the caller already holds, so the digest describes those even if the file
// changes meanwhile.
AgentOrigin originOf(const QString &path, const QByteArray &bytes)
{
    return {path, digestOf(bytes)};
}

bool stillCurrent(const AgentOrigin &origin)
{
    QFile file(origin.path);
    // A file that is gone or cannot be opened counts as changed.
    return file.open(QIODevice::ReadOnly) && digestOf(file.readAll()) == origin.digest;
}

void storeOrigin(plist_t dictionary, const AgentOrigin &origin)
{
    // The dictionary takes ownership of the new nodes, so they are not freed here.
    plist_dict_set_item(dictionary, kPathKey, plist_new_string(origin.path.toUtf8().constData()));
    plist_dict_set_item(dictionary, kDigestKey, plist_new_string(origin.digest.constData()));
}

std::optional<AgentOrigin> loadOrigin(plist_t dictionary)
{
    const Result<QString> path = plistfile::stringValue(dictionary, kPathKey);
    const Result<QString> digest = plistfile::stringValue(dictionary, kDigestKey);
    // Half an origin is treated as none.
    if (!path.has_value() || !digest.has_value())
        return std::nullopt;
    return AgentOrigin {path.value(), digest.value().toLatin1()};
}

Result<void> writeOriginFile(const QString &path, const AgentOrigin &origin)
{
    const plistfile::Ptr record(plist_new_dict());
    storeOrigin(record.get(), origin);
    const Result<QByteArray> xml = plistfile::toXml(record.get());
    if (!xml.has_value())
        return Failure(QStringLiteral("cannot serialise the record"));
    return writeOwnerOnly(path, xml.value());
}

std::optional<AgentOrigin> readOriginFile(const QString &path)
{
    const plistfile::Ptr record = plistfile::readDictionary(path);
    return record ? loadOrigin(record.get()) : std::nullopt;
}
