/*
 * Runs launchctl with input it must turn down and checks how it fails. A command line of the wrong
 * form ends with status 64 and a usage line; one of the right form that can't be carried out ends
 * with status 1. Both put a single line on the error stream. The second test then checks that the
 * refusals as a whole started no job and left no state file or autostart folder.
 */
#include "launchctl_fixture.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// An empty text fails, and so does a message without its final newline or with a second line.
bool oneLine(const QString &text)
{
    return text.count(QLatin1Char('\n')) == 1 && text.endsWith(QLatin1Char('\n'));
}

} // namespace

TEST_F(LaunchctlTest, AnythingButTheThreeFormsIsAUsageError)
{
    const QString uid = QString::number(::getuid());
    const QString job = QStringLiteral("gui/%1/test.job").arg(uid);
    // Where a numeric uid is given it is the caller's own, so these cases fail for their form and
    // not for a foreign domain, which would be status 1.
    const QList<QStringList> cases {
        {},
        {QStringLiteral("print")},
        {QStringLiteral("print"), job, QStringLiteral("extra")},
        {QStringLiteral("print"), QStringLiteral("gui/%1").arg(uid)},
        {QStringLiteral("print"), QStringLiteral("user/%1/test.job").arg(uid)},
        {QStringLiteral("print"), QStringLiteral("gui/me/test.job")},
        {QStringLiteral("print"), QStringLiteral("gui//test.job")},
        {QStringLiteral("bootout")},
        {QStringLiteral("bootstrap"), QStringLiteral("gui/%1").arg(uid)},
        {QStringLiteral("bootstrap"), job, QStringLiteral("/tmp/x.plist")},
        {QStringLiteral("bootstrap"), QStringLiteral("gui/%1").arg(uid), QString()},
        {QStringLiteral("kickstart"), job},
        {QStringLiteral("PRINT"), job},
    };
    for (const QStringList &arguments : cases) {
        const CommandResult result = launchctl(arguments);
        EXPECT_EQ(result.status, 64) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(oneLine(result.err)) << result.err.toStdString();
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("usage:"))) << result.err.toStdString();
    }
}

TEST_F(LaunchctlTest, ForeignDomainsBadLabelsAndBadFilesAreRefused)
{
    // Well-formed, but another user's: for uid 1000 this is gui/1001. The plist below is valid, so
    // the bootstrap case that uses it can fail only through the domain.
    const QString foreign = QStringLiteral("gui/%1").arg(::getuid() + 1);
    const QString plist = writePlist(jobPlist(QStringLiteral("test.good")).get(), m_root.filePath(QStringLiteral("good.plist")));

    // Starts from a valid job and makes one change, so a refusal can be put down to that change.
    // The names must differ: the files are written while the list of cases is built, before the
    // first launchctl call, and a repeated name would overwrite an earlier case.
    const auto variant = [&](const char *name, const std::function<void(plist_t)> &change) {
        plistfile::Ptr job = jobPlist(QStringLiteral("test.bad"));
        change(job.get());
        return writePlist(job.get(), m_root.filePath(QLatin1String(name) + QStringLiteral(".plist")));
    };
    // A label ends up in file names, as in test.orphan.state, so one like "../run/test" would lead
    // out of the state folder.
    const auto withLabel = [&](const char *name, const char *label) {
        return variant(name, [label](plist_t job) { plist_dict_set_item(job, "Label", plist_new_string(label)); });
    };
    QFile garbage(m_root.filePath(QStringLiteral("garbage.plist")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("<plist><dict><key>Label</key>");
    garbage.close();
    // Well-formed as a property list, but its root is not a dictionary.
    plistfile::Ptr array(plist_new_array());

    const QList<QStringList> cases {
        {QStringLiteral("print"), foreign + QStringLiteral("/test.good")},
        {QStringLiteral("bootout"), foreign + QStringLiteral("/test.good")},
        {QStringLiteral("bootstrap"), foreign, plist},
        {QStringLiteral("print"), target(QStringLiteral(".."))},
        {QStringLiteral("print"), target(QString())},
        {QStringLiteral("bootout"), target(QStringLiteral("../run/test"))},
        {QStringLiteral("bootstrap"), domain(), m_root.filePath(QStringLiteral("missing.plist"))},
        {QStringLiteral("bootstrap"), domain(), m_work},
        {QStringLiteral("bootstrap"), domain(), garbage.fileName()},
        {QStringLiteral("bootstrap"), domain(), writePlist(array.get(), m_root.filePath(QStringLiteral("array.plist")))},
        {QStringLiteral("bootstrap"), domain(), variant("nolabel", [](plist_t job) { plist_dict_remove_item(job, "Label"); })},
        {QStringLiteral("bootstrap"), domain(), variant("noprogram", [](plist_t job) { plist_dict_remove_item(job, "ProgramArguments"); })},
        {QStringLiteral("bootstrap"), domain(), variant("emptyprogram", [](plist_t job) { plist_dict_set_item(job, "ProgramArguments", plist_new_array()); })},
        {QStringLiteral("bootstrap"), domain(), variant("numberlabel", [](plist_t job) { plist_dict_set_item(job, "Label", plist_new_uint(7)); })},
        {QStringLiteral("bootstrap"), domain(), variant("stringthrottle", [](plist_t job) { plist_dict_set_item(job, "ThrottleInterval", plist_new_string("10")); })},
        {QStringLiteral("bootstrap"), domain(), variant("badvariable", [](plist_t job) {
             // An environment entry is name=value, split at the first "=". This name with the
             // value "y" would read LD_PRELOAD=/x=y and so set LD_PRELOAD to "/x=y".
             plist_dict_set_item(plist_dict_get_item(job, "EnvironmentVariables"), "LD_PRELOAD=/x", plist_new_string("y"));
         })},
        {QStringLiteral("bootstrap"), domain(), withLabel("emptylabel", "")},
        {QStringLiteral("bootstrap"), domain(), withLabel("dotlabel", ".")},
        {QStringLiteral("bootstrap"), domain(), withLabel("dotdotlabel", "..")},
        {QStringLiteral("bootstrap"), domain(), withLabel("slashlabel", "a/b")},
    };
    for (const QStringList &arguments : cases) {
        const CommandResult result = launchctl(arguments);
        EXPECT_EQ(result.status, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(oneLine(result.err)) << arguments.join(QLatin1Char(' ')).toStdString() << ": " << result.err.toStdString();
    }
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(QDir(stateFolder()).entryList({QStringLiteral("*.state")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(m_home + QStringLiteral("/.config/autostart")).exists());
}
