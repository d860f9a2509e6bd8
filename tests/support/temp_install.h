#pragma once

#include "install_facts.h"
#include "installer.h"
#include "owner_only_file.h"
#include "plist_file.h"
#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A temporary home and application bundle for the installer and everything
// built on it. The bundle's service manager is a copy of scripted-launchctl:
// it records each call and answers as scripted here.
//
//   TempInstall install;
//   install.script("bootstrap", {1, 0});   // fails once, then succeeds
//   installService(install.facts);
//   install.calls();                       // {"bootout gui/501/…", "bootstrap gui/501 …", …}
class TempInstall {
public:
    static constexpr uid_t kUid = 501;  // any user but the superuser
    static inline const QString kIdentifier = QStringLiteral("dev.zorva.test-connector");
    static inline const QString kBuild = QStringLiteral("41");

    // bundleLocation: where the bundle folder goes, relative to the temporary root.
    // The default has a space and Chinese characters, as a real bundle name may.
    explicit TempInstall(const QString &bundleLocation = QStringLiteral("Zorva 随行连接器"))
    {
        QDir(m_root.path()).mkpath(QStringLiteral("home"));
        m_bundlePath = m_root.path() + u'/' + bundleLocation;
        QDir(m_bundlePath).mkpath(QStringLiteral("bin"));
        QDir(m_bundlePath).mkpath(QStringLiteral("resources/connector"));
        m_controlDirectory = m_bundlePath + QStringLiteral("/bin");
        const QString control = m_controlDirectory + QStringLiteral("/connector-launchctl");
        QFile::copy(QStringLiteral(ZORVA_SCRIPTED_LAUNCHCTL), control);
        QFile::setPermissions(control, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        facts.home = m_root.path() + QStringLiteral("/home");
        facts.uid = kUid;
        facts.bundlePath = m_bundlePath;
        facts.executablePath = m_bundlePath + QStringLiteral("/bin/zorva-connector");
        facts.resourcePath = m_bundlePath + QStringLiteral("/resources");
        facts.serviceControl = control;
        writeInfo(kIdentifier, kBuild);
    }

    // The facts the installer is given; tests may change them freely.
    InstallFacts facts;

    QString root() const { return m_root.path(); }
    QString agentPath() const { return ::agentPath(facts); }
    // Where the stand-in keeps its scripts and its record of calls.
    QString controlDirectory() const { return m_controlDirectory; }

    // Writes the temporary bundle's Info.plist and puts the same values into facts.
    void writeInfo(const std::optional<QString> &identifier, const std::optional<QString> &build)
    {
        plistfile::Ptr info(plist_new_dict());
        if (identifier)
            plist_dict_set_item(info.get(), "CFBundleIdentifier", plist_new_string(identifier->toUtf8().constData()));
        if (build)
            plist_dict_set_item(info.get(), "ConnectorBuild", plist_new_string(build->toUtf8().constData()));
        (void)writeOwnerOnly(m_bundlePath + QStringLiteral("/Info.plist"), plistfile::toXml(info.get()).value());
        facts.bundleIdentifier = identifier;
        facts.connectorBuild = build;
    }

    // The answers of the next calls of operation (print, bootout, bootstrap),
    // in order; the last one keeps answering. An answer is an exit status
    // or "crash".
    void script(const QString &operation, const QStringList &answers) const
    {
        writeControlFile(operation + QStringLiteral(".status"), answers.join(u'\n') + u'\n');
    }
    void script(const QString &operation, std::initializer_list<int> answers) const
    {
        QStringList texts;
        for (int answer : answers)
            texts << QString::number(answer);
        script(operation, texts);
    }

    // Every call so far, one per entry: the arguments joined by single spaces.
    QStringList calls() const
    {
        QFile file(controlDirectory() + QStringLiteral("/calls"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void clearCalls() const { QFile::remove(controlDirectory() + QStringLiteral("/calls")); }

    // While held, each call records itself and then waits to answer.
    void hold() const { writeControlFile(QStringLiteral("hold"), {}); }
    void release() const { QFile::remove(controlDirectory() + QStringLiteral("/hold")); }

private:
    void writeControlFile(const QString &name, const QString &text) const
    {
        QFile file(controlDirectory() + u'/' + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_root;
    QString m_bundlePath;
    QString m_controlDirectory;
};
