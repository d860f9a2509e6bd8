/*
 * Gives tests the means to read, write and alter files on disk, and to check a parsed agent
 * property list against the install facts it was made from. File helpers take paths, while
 * expectAgentFor takes a node the caller has already parsed and still owns. A failed ASSERT in a
 * helper leaves only that helper, so the calling test goes on unless it checks for fatal failures.
 */
#include "agent_file.h"

#include "result_print.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace agentfile {

namespace {

std::filesystem::path native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString stringAt(plist_t array, uint32_t index)
{
    plist_t node = plist_array_get_item(array, index);
    // Marker text instead of a crash: the caller's comparison then fails with a readable message.
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QStringLiteral("<not a string>");
    char *value = nullptr;
    plist_get_string_val(node, &value);
    const QString text = QString::fromUtf8(value);
    // libplist allocates the string for the caller, and text already holds its own copy.
    std::free(value);
    return text;
}

} // namespace

QByteArray bytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int mode(const QString &path)
{
    struct stat status {};
    // lstat reports on a link itself, and -1 cannot be mistaken for a real mode.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

std::filesystem::file_time_type modified(const QString &path)
{
    // This overload throws when the file is missing, and it follows links, unlike mode.
    return std::filesystem::last_write_time(native(path));
}

void setModified(const QString &path, std::filesystem::file_time_type time)
{
    std::filesystem::last_write_time(native(path), time);
}

void setMode(const QString &path, int mode)
{
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void writeBinary(const QString &path, plist_t node)
{
    char *data = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &data, &length);
    ASSERT_NE(data, nullptr);
    // QByteArray copies the buffer, which is freed below. A fatal failure inside writeBytes
    // returns here, so the buffer is still released.
    writeBytes(path, QByteArray(data, static_cast<qsizetype>(length)));
    plist_to_bin_free(data);
}

void expectAgentFor(const InstallFacts &facts, plist_t agent)
{
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(plist_get_node_type(agent), PLIST_DICT);
    // The nine keys are each checked below, so the count rules out any extra one; the
    // environment's count of 3 works the same way.
    EXPECT_EQ(plist_dict_get_size(agent), 9u);
    const QString bundle = facts.bundlePath;
    const QString logs = facts.home + QStringLiteral("/.zorva-mobile/connector/logs");

    // bundleIdentifier, and connectorBuild further down, must hold a value, since both are read
    // without a check.
    EXPECT_EQ(plistfile::stringValue(agent, "Label"), facts.bundleIdentifier.value());
    plist_t arguments = plist_dict_get_item(agent, "ProgramArguments");
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(plist_get_node_type(arguments), PLIST_ARRAY);
    ASSERT_EQ(plist_array_get_size(arguments), 2u);
    EXPECT_EQ(stringAt(arguments, 0), bundle + QStringLiteral("/bin/node-x64"));
    EXPECT_EQ(stringAt(arguments, 1), bundle + QStringLiteral("/resources/connector/connector.js"));
    EXPECT_EQ(plistfile::stringValue(agent, "WorkingDirectory"), bundle + QStringLiteral("/resources/connector"));

    plist_t environment = plist_dict_get_item(agent, "EnvironmentVariables");
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(plist_dict_get_size(environment), 3u);
    // One exact string, so the order of folders counts too: those under the home come before the
    // system's.
    EXPECT_EQ(plistfile::stringValue(environment, "PATH"),
              facts.home + QStringLiteral("/.npm-global/bin:") + facts.home
                  + QStringLiteral("/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
    EXPECT_EQ(plistfile::stringValue(environment, "ZORVA_MOBILE_CONNECTOR_PORT"), QStringLiteral("8093"));
    EXPECT_EQ(plistfile::stringValue(environment, "ZORVA_MOBILE_BUNDLE_BUILD"), facts.connectorBuild.value());

    for (const char *key : {"RunAtLoad", "KeepAlive"}) {
        plist_t flag = plist_dict_get_item(agent, key);
        ASSERT_NE(flag, nullptr) << key;
        // The type is checked separately because launchd also accepts a dictionary for KeepAlive.
        EXPECT_EQ(plist_get_node_type(flag), PLIST_BOOLEAN) << key;
        EXPECT_TRUE(plist_bool_val_is_true(flag)) << key;
    }
    plist_t throttle = plist_dict_get_item(agent, "ThrottleInterval");
    ASSERT_NE(throttle, nullptr);
    ASSERT_EQ(plist_get_node_type(throttle), PLIST_UINT);
    // Starts at 0, so a read that stores nothing cannot pass for 10.
    uint64_t interval = 0;
    plist_get_uint_val(throttle, &interval);
    EXPECT_EQ(interval, 10u);

    EXPECT_EQ(plistfile::stringValue(agent, "StandardOutPath"), logs + QStringLiteral("/connector.log"));
    EXPECT_EQ(plistfile::stringValue(agent, "StandardErrorPath"), logs + QStringLiteral("/connector-errors.log"));
}

} // namespace agentfile
