/*
 * Takes the service through its whole life as an unprivileged user: install, install again,
 * uninstall. The paths and the service target are worked out first from the account and the
 * bundle's Info.plist. The state recorded after the first install is the measure for the second,
 * which must change nothing, and the uninstall must leave neither files nor processes.
 */
#include "result_print.h"
#include "test_account.h"

#include "connector_probe.h"
#include "file_mark.h"
#include "install_facts.h"
#include "installer.h"
#include "plist_file.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

TEST(ServiceEndToEnd, InstallServesTheConnectorAndUninstallRemovesEverything)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    // Has to come before the install: a foreign listener would satisfy the later probes and spoil
    // the check after the uninstall that the port is free.
    ASSERT_FALSE(somethingListens()) << "port 8093 on 127.0.0.1 is already taken; stop whatever listens there and run again";

    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    const InstalledBundle bundle(user);
    ASSERT_EQ(bundle.installed(), Result<void>());
    const QString copy = bundle.path();
    const QString executable = bundle.executable();

    InstallFacts facts;
    facts.home = user.home();
    facts.uid = user.uid();
    // The dictionary is a temporary that lives until the end of this statement, long enough for
    // get().
    const Result<QString> identifier = plistfile::stringValue(
        plistfile::readDictionary(copy + QStringLiteral("/Info.plist")).get(), "CFBundleIdentifier");
    ASSERT_TRUE(identifier.has_value());
    facts.bundleIdentifier = identifier.value();
    const QString agent = agentPath(facts);
    const QString autostart = user.home() + QStringLiteral("/.config/autostart/") + *facts.bundleIdentifier + QStringLiteral(".desktop");
    const QStringList print {copy + QStringLiteral("/bin/connector-launchctl"), QStringLiteral("print"), serviceTarget(facts)};

    const CommandResult installed = user.run({executable, QStringLiteral("--install")});
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();

    ASSERT_TRUE(documentWithin(std::chrono::seconds(15))) << "no valid document within 15 seconds";

    const std::optional<FileMark> before = mark(agent);
    ASSERT_TRUE(before) << agent.toStdString();
    EXPECT_EQ(before->mode, 0600u);
    EXPECT_TRUE(QFileInfo::exists(autostart));
    EXPECT_EQ(user.run(print).status, 0);
    // Taken once the document is served. Comparing process ids shows a restart that a comparison
    // of their number would miss.
    const std::vector<pid_t> running = user.processes();

    const CommandResult again = user.run({executable, QStringLiteral("--install")});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(mark(agent), before);
    // Neither the supervisor nor the connector was restarted.
    EXPECT_EQ(user.processes(), running);
    EXPECT_EQ(getDesktop().status, 200);

    const CommandResult removed = user.run({executable, QStringLiteral("--uninstall")});
    EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_FALSE(somethingListens());
    EXPECT_FALSE(QFileInfo::exists(agent));
    EXPECT_FALSE(QFileInfo::exists(autostart));
    EXPECT_NE(user.run(print).status, 0);
    EXPECT_TRUE(user.processes().empty());
}
