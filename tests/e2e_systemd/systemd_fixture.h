/*
 * Prepares an account, a systemd user manager and an installed copy of the bundle for each test,
 * and offers helpers that run the bundle's tools as that user. SetUp works in order of dependence:
 * the manager needs the account, commands need the manager's runtime directory, and unit and file
 * names need the identifier from the copied Info.plist. Tests then act through install, bootstrap
 * and launchctl, and observe through unitState, print and the process helpers.
 */
#pragma once

#include "connector_probe.h"
#include "eventually.h"
#include "install_facts.h"
#include "installer.h"
#include "plist_file.h"
#include "result_print.h"
#include "test_account.h"
#include "user_manager_session.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

// The built bundle, copied for the unprivileged test user under a name with
// blanks and specifiers, and a systemd user manager of that user's own.
class SystemdEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in SetUp keeps the test body from running, but TearDown still
        // runs, so it must cope with pointers that are still null.
        if (::geteuid() != 0)
            GTEST_SKIP() << "starts a systemd user manager for an unprivileged user it creates, which takes root";
        ASSERT_FALSE(somethingListens()) << "port 8093 on 127.0.0.1 is already taken; stop whatever listens there and run again";
        ASSERT_EQ(m_user.prepare(), Result<void>());
        m_session = std::make_unique<UserManagerSession>(m_user);
        if (const std::optional<QString> reason = m_session->start())
            GTEST_SKIP() << "no systemd user manager can run here: " << reason->toStdString();
        // Lets later commands of this user find the manager; tests clear it to act as a shell
        // outside the session.
        m_user.setRuntimeDirectory(m_session->runtimeDirectory());
        // What means something in a unit file and may stand in a program's path: blanks, specifiers.
        m_installed = std::make_unique<InstalledBundle>(m_user, QStringLiteral("Zorva 随行 100%.bundle"));
        ASSERT_EQ(m_installed->installed(), Result<void>());
        m_bundle = m_installed->path();
        m_executable = m_installed->executable();

        m_facts.home = m_user.home();
        m_facts.uid = m_user.uid();
        const Result<QString> identifier = plistfile::stringValue(
            plistfile::readDictionary(m_bundle + QStringLiteral("/Info.plist")).get(), "CFBundleIdentifier");
        ASSERT_TRUE(identifier.has_value());
        m_facts.bundleIdentifier = identifier.value();
        m_unit = *m_facts.bundleIdentifier + QStringLiteral(".service");
        m_unitFile = m_user.home() + QStringLiteral("/.config/systemd/user/") + m_unit;
        // The link that marks the unit as enabled. QFileInfo::exists follows links, so a dangling
        // one shows only through isSymLink.
        m_wantsLink = m_user.home() + QStringLiteral("/.config/systemd/user/default.target.wants/") + m_unit;
        m_autostart = m_user.home() + QStringLiteral("/.config/autostart/") + *m_facts.bundleIdentifier + QStringLiteral(".desktop");
    }

    void TearDown() override
    {
        // The uninstall needs the manager, so it goes first.
        m_installed.reset();
        m_session.reset();
    }

    CommandResult install() { return m_user.run({m_executable, QStringLiteral("--install")}); }

    int launchctl(const QStringList &arguments)
    {
        return m_user.run(QStringList {m_bundle + QStringLiteral("/bin/connector-launchctl")} + arguments).status;
    }
    int print() { return launchctl({QStringLiteral("print"), serviceTarget(m_facts)}); }
    // What the autostart entry or a login runs: the agent bootstrapped as it is.
    int bootstrap() { return launchctl({QStringLiteral("bootstrap"), QStringLiteral("gui/%1").arg(m_user.uid()), agentPath(m_facts)}); }

    QMap<QString, QString> unitState()
    {
        // Prints one Key=Value line per property. Splitting at the first '=' turns "MainPID=412"
        // into MainPID and 412, and keeps any further '=' in the value.
        const CommandResult shown = m_user.run({QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("show"), m_unit,
                                                QStringLiteral("-p"), QStringLiteral("ActiveState"), QStringLiteral("-p"),
                                                QStringLiteral("UnitFileState"), QStringLiteral("-p"), QStringLiteral("MainPID"),
                                                QStringLiteral("-p"), QStringLiteral("NRestarts")});
        QMap<QString, QString> state;
        for (const QString &line : shown.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            state.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        return state;
    }

    // The user's processes that run the connector script.
    int connectors() const
    {
        // The arguments in cmdline are separated by NULs, which QByteArray searches across. A
        // process that ended after the listing cannot be opened and is not counted.
        int count = 0;
        for (pid_t pid : m_user.processes()) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("connector.js"))
                ++count;
        }
        return count;
    }

    // The build each of the user's connector processes was started with.
    QStringList connectorBuilds() const
    {
        return m_user.buildsOf("connector.js");
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Changes the build number in the installed copy, so that the next install sees a new build.
    // The ASSERT macros need the void return type and leave only this function.
    void setBuild(const QString &build)
    {
        const QString path = m_bundle + QStringLiteral("/Info.plist");
        // Must be read before the file is opened below, since Truncate empties it.
        plistfile::Ptr info = plistfile::readDictionary(path);
        ASSERT_TRUE(info);
        // The dictionary takes ownership of the new string node, so it is not freed here.
        plist_dict_set_item(info.get(), "ConnectorBuild", plist_new_string(build.toUtf8().constData()));
        // Closed when the function returns, which puts the new content in place before a following
        // install reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(plistfile::toXml(info.get()).value_or(QByteArray()));
    }

    // Declared first and so destroyed last, because the session and the installed bundle are built
    // on this account.
    TestAccount m_user;
    std::unique_ptr<UserManagerSession> m_session;
    std::unique_ptr<InstalledBundle> m_installed;
    QString m_bundle;
    QString m_executable;
    InstallFacts m_facts;
    QString m_unit;
    QString m_unitFile;
    QString m_wantsLink;
    QString m_autostart;
};

