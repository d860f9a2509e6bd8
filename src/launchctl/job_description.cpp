/*
 * Turns an agent's property list into a JobDescription, or into one line saying what is wrong with
 * it. readJobDescription parses the bytes and asks a KeyReader for one key after another. The
 * reader remembers the first problem, so no check is needed between the reads and the error is
 * looked at once they are done. Two checks that need finished values follow: the argument list
 * must not be empty and the label must be fit for a file name. The functions at the end work on a
 * finished description and tell which paths on disk it depends on.
 */
#include "job_description.h"

#include "job_label.h"
#include "plist_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <climits>
#include <cstdlib>

namespace {

// Reads typed values out of the top-level dictionary; the first problem met is
// kept and every later read is skipped.
class KeyReader {
public:
    // Borrows the dictionary and does not free it, so the tree it belongs to has to outlive the
    // reader.
    KeyReader(plist_t dictionary, const QString &path) : m_dictionary(dictionary), m_path(path) {}

    const QString &error() const { return m_error; }

    std::optional<QString> string(const char *key, bool required)
    {
        plist_t node = item(key, PLIST_STRING, "a string", required);
        if (!node)
            return std::nullopt;
        return text(node);
    }

    // Only a plain true or false is accepted: KeepAlive given as a dictionary of conditions, which
    // launchd allows, ends the reading with "KeepAlive is not a boolean".
    std::optional<bool> boolean(const char *key)
    {
        plist_t node = item(key, PLIST_BOOLEAN, "a boolean", false);
        if (!node)
            return std::nullopt;
        return plist_bool_val_is_true(node) != 0;
    }

    std::optional<int> seconds(const char *key)
    {
        plist_t node = item(key, PLIST_UINT, "an integer", false);
        if (!node)
            return std::nullopt;
        // The value is compared as unsigned before the cast: 2147483647 still passes, 2147483648
        // fails, and -1 arrives as 18446744073709551615 and fails as well. Zero is accepted.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // libplist keeps negative integers as their 64-bit pattern, so they land here too.
        if (value > INT_MAX)
            return fail(QStringLiteral("%1 is out of range").arg(QLatin1String(key)));
        return static_cast<int>(value);
    }

    std::optional<QStringList> strings(const char *key, bool required)
    {
        // An empty array passes here and gives an empty list; whether that is allowed is for the
        // caller to say.
        plist_t node = item(key, PLIST_ARRAY, "an array of strings", required);
        if (!node)
            return std::nullopt;
        QStringList values;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            // The element still belongs to the array, so it is read but not freed. One element of
            // another type rejects the whole list.
            plist_t element = plist_array_get_item(node, i);
            if (plist_get_node_type(element) != PLIST_STRING)
                return fail(QStringLiteral("%1 is not an array of strings").arg(QLatin1String(key)));
            values.append(text(element));
        }
        return values;
    }

    std::optional<QMap<QString, QString>> variables(const char *key)
    {
        plist_t node = item(key, PLIST_DICT, "a dictionary of strings", false);
        if (!node)
            return std::nullopt;
        QMap<QString, QString> values;
        // The iterator is allocated by libplist and has to be freed here, which is why the errors
        // inside the loop break out of it instead of returning.
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *name = nullptr;
            plist_t value = nullptr;
            // The name is a copy this loop must free, while the value stays owned by the
            // dictionary. A name left null marks the end of the entries.
            plist_dict_next_item(node, it, &name, &value);
            if (!name)
                break;
            const QString variable = QString::fromUtf8(name);
            std::free(name);
            if (plist_get_node_type(value) != PLIST_STRING) {
                // Assigning directly cannot hide an earlier problem: item() returned a node, which
                // it does only while no error is held.
                m_error = message(QStringLiteral("%1 is not a dictionary of strings").arg(QLatin1String(key)));
                break;
            }
            // A name holding "=" would define another variable than it says.
            if (variable.isEmpty() || variable.contains(QLatin1Char('='))) {
                m_error = message(QStringLiteral("\"%1\" in %2 is not a variable name").arg(variable, QLatin1String(key)));
                break;
            }
            values.insert(variable, text(value));
        }
        std::free(it);
        // An error found in the loop drops the variables gathered before it, so the caller gets
        // the whole map or nothing.
        if (!m_error.isEmpty())
            return std::nullopt;
        return values;
    }

    // Returns nullopt_t so that a reading method can end with "return fail(...)" whatever its
    // optional holds. A second problem leaves the first message in place.
    std::nullopt_t fail(const QString &problem)
    {
        if (m_error.isEmpty())
            m_error = message(problem);
        return std::nullopt;
    }

private:
    // Null means either that an optional key is absent or that reading has failed; m_error tells
    // the two apart. The node returned is borrowed from the dictionary.
    plist_t item(const char *key, plist_type type, const char *typeName, bool required)
    {
        if (!m_error.isEmpty())
            return nullptr;
        plist_t node = plist_dict_get_item(m_dictionary, key);
        if (!node) {
            if (required)
                fail(QStringLiteral("missing key %1").arg(QLatin1String(key)));
            return nullptr;
        }
        if (plist_get_node_type(node) != type) {
            fail(QStringLiteral("%1 is not %2").arg(QLatin1String(key), QLatin1String(typeName)));
            return nullptr;
        }
        return node;
    }

    // libplist hands out an allocated copy of the string, which is freed once converted. Starting
    // from null keeps both the conversion and the free harmless if no string is delivered, and the
    // result is then empty.
    static QString text(plist_t node)
    {
        char *value = nullptr;
        plist_get_string_val(node, &value);
        const QString result = QString::fromUtf8(value);
        std::free(value);
        return result;
    }

    QString message(const QString &problem) const { return m_path + QStringLiteral(": ") + problem; }

    plist_t m_dictionary;
    QString m_path;
    QString m_error;
};

} // namespace

Result<JobReading> readJobDescription(const QString &path)
{
    // The bytes are read once and used for both the parsing and originOf, so the recorded origin
    // matches the job even if the file is replaced meanwhile.
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const plistfile::Ptr root = plistfile::parse(bytes);
    if (!root)
        return Failure(QStringLiteral("cannot read %1 as a property list").arg(path));
    if (plist_get_node_type(root.get()) != PLIST_DICT)
        return Failure(QStringLiteral("%1 does not hold a dictionary").arg(path));

    KeyReader reader(root.get(), path);
    JobDescription job;
    // The order of the reads decides which problem is reported: with both required keys missing,
    // the message names Label. The empty fallbacks of the required keys do not get out, because
    // the held error makes the function fail below.
    job.label = reader.string("Label", true).value_or(QString());
    job.programArguments = reader.strings("ProgramArguments", true).value_or(QStringList());
    // Falling back to the field's own value keeps the default from JobDescription: without the
    // key, the working directory stays "/" and, further down, the throttle interval stays 10.
    job.workingDirectory = reader.string("WorkingDirectory", false).value_or(job.workingDirectory);
    job.environment = reader.variables("EnvironmentVariables").value_or(job.environment);
    job.standardOutPath = reader.string("StandardOutPath", false).value_or(QString());
    job.standardErrorPath = reader.string("StandardErrorPath", false).value_or(QString());
    job.runAtLoad = reader.boolean("RunAtLoad").value_or(job.runAtLoad);
    job.keepAlive = reader.boolean("KeepAlive").value_or(job.keepAlive);
    job.throttleInterval = reader.seconds("ThrottleInterval").value_or(job.throttleInterval);
    // After a failed read the list may be empty only because of its fallback, so its emptiness
    // counts only while no error is held. The label check below follows the same rule.
    if (reader.error().isEmpty() && job.programArguments.isEmpty())
        reader.fail(QStringLiteral("ProgramArguments is empty"));
    if (reader.error().isEmpty() && !safeLabel(job.label))
        reader.fail(QStringLiteral("\"%1\" cannot name a job").arg(job.label));
    if (!reader.error().isEmpty())
        return Failure(reader.error());
    return JobReading {job, originOf(path, bytes)};
}

// With the arguments "/usr/bin/python3", "/opt/job/run.py", "-v" both paths are returned; with
// "/usr/bin/python3", "-m", "job" only the first is. An empty argument list gives one empty string
// rather than an index out of range.
QStringList requiredFiles(const JobDescription &job)
{
    QStringList files {job.programArguments.value(0)};
    if (job.programArguments.size() > 1 && QDir::isAbsolutePath(job.programArguments[1]))
        files.append(job.programArguments[1]);
    return files;
}

bool requiredFilesExist(const JobDescription &job)
{
    const QStringList files = requiredFiles(job);
    // QFileInfo::exists follows links, so a link whose target is gone counts as a missing file.
    return std::all_of(files.cbegin(), files.cend(), [](const QString &file) { return QFileInfo::exists(file); });
}
