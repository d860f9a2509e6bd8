#include "installer.h"

#include "connector_port.h"
#include "file_lock.h"
#include "owner_only_file.h"
#include "platform_texts.h"
#include "plist_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

const QString kMovedText = QStringLiteral("请先将连接器拖入「应用程序」，再从「应用程序」打开。");
const QString kIncompleteText = QStringLiteral("连接器的程序包信息不完整，请重新安装连接器。");
const QString kDirectoryText = QStringLiteral("无法创建后台服务目录。");
const QString kSaveText = QStringLiteral("无法保存后台服务设置。");
const QString kLogOutText = QStringLiteral("无法停止后台服务，请注销后再试。");
const QString kRemoveText = QStringLiteral("无法移除登录启动项。");
const QString kBusyText = QStringLiteral("另一次启动或停止本账号后台服务的操作仍未结束，请稍后再试。");

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Appends component with exactly one "/" between the two parts.
QString join(const QString &base, const QString &component)
{
    return base.endsWith(u'/') ? base + component : base + u'/' + component;
}

QString guiDomain(const InstallFacts &facts)
{
    return QStringLiteral("gui/%1").arg(facts.uid);
}

QString logDirectory(const InstallFacts &facts)
{
    return join(facts.home, QLatin1String(kLogFolderInHome));
}

// One install or removal at a time for each account, whichever process runs
// it: a relaunch's install waits for the start or stop that a quitting window
// is finishing, and a command-line run for the window's, instead of
// interleaving their boot-outs and bootstraps. A waiter gives up after the
// longest sequence the holder can take, so only a holder that is stuck
// (stopped, say) outlasts it.
class SequenceTurn {
public:
    explicit SequenceTurn(const InstallFacts &facts)
        : m_lock(takeFileLock(join(facts.home, QStringLiteral(".local/state/zorva-connector/service.lock")),
                              servicelimits::kLongestSequenceCalls * longestCall(facts)))
    {
    }

    // Succeeds when this sequence may run; otherwise fails with the text to show.
    Result<void> taken() const
    {
        if (!m_lock.has_value())
            return Failure(kDirectoryText + m_lock.error());
        if (!m_lock.value().has_value())
            return Failure(kBusyText);
        return {};
    }

private:
    const Result<std::optional<FileLock>> m_lock;
};

// A copy run from a disk image or a translocated copy would vanish or move
// later, leaving launchd with an agent that points nowhere.
bool runsFromTransientLocation(const InstallFacts &facts)
{
    QString resolved = QFileInfo(facts.bundlePath).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QDir::cleanPath(facts.bundlePath);
    return resolved.startsWith(QStringLiteral("/Volumes/")) || resolved.contains(QStringLiteral("/AppTranslocation/"));
}

void setString(plist_t dict, const char *key, const QString &value)
{
    plist_dict_set_item(dict, key, plist_new_string(value.toUtf8().constData()));
}

plistfile::Ptr agentPropertyList(const InstallFacts &facts)
{
    const QString connectorDirectory = join(facts.resourcePath, QStringLiteral("connector"));
    const QString logs = logDirectory(facts);

    plist_t arguments = plist_new_array();
    plist_array_append_item(arguments, plist_new_string(
        join(QFileInfo(facts.executablePath).absolutePath(), QStringLiteral("node-x64")).toUtf8().constData()));
    plist_array_append_item(arguments, plist_new_string(
        join(connectorDirectory, QStringLiteral("connector.js")).toUtf8().constData()));

    plist_t environment = plist_new_dict();
    setString(environment, "PATH",
              QStringLiteral("%1/.npm-global/bin:%1/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")
                  .arg(facts.home));
    setString(environment, "ZORVA_MOBILE_CONNECTOR_PORT", QString::number(kConnectorPort));
    setString(environment, "ZORVA_MOBILE_BUNDLE_BUILD", *facts.connectorBuild);

    plistfile::Ptr agent(plist_new_dict());
    setString(agent.get(), "Label", *facts.bundleIdentifier);
    plist_dict_set_item(agent.get(), "ProgramArguments", arguments);
    setString(agent.get(), "WorkingDirectory", connectorDirectory);
    plist_dict_set_item(agent.get(), "EnvironmentVariables", environment);
    plist_dict_set_item(agent.get(), "RunAtLoad", plist_new_bool(1));
    plist_dict_set_item(agent.get(), "KeepAlive", plist_new_bool(1));
    plist_dict_set_item(agent.get(), "ThrottleInterval", plist_new_uint(10));
    setString(agent.get(), "StandardOutPath", join(logs, QStringLiteral("connector.log")));
    setString(agent.get(), "StandardErrorPath", join(logs, QStringLiteral("connector-errors.log")));
    return agent;
}

// Creates path with its missing parents under the process's umask; an
// existing directory is fine. Fails with the system's description.
Result<void> makeDirectory(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        return Failure(QString::fromLocal8Bit(error.message()));
    return {};
}

// Whether a launchctl call ran and exited with status 0: the installer needs
// no more of its outcome.
bool succeeds(const InstallFacts &facts, const QStringList &arguments)
{
    const Result<int> status = launchctl(facts, arguments);
    return status.has_value() && status.value() == 0;
}

bool bootstrap(const InstallFacts &facts, const QString &path)
{
    return succeeds(facts, {QStringLiteral("bootstrap"), guiDomain(facts), path});
}

// After a failed bootstrap launchd must not be left with a file it refused:
// the previous agent comes back, or no agent at all.
void rollBack(const InstallFacts &facts, const QString &path, plist_t previous)
{
    if (!previous) {
        QFile::remove(path);
        return;
    }
    // Each step is tried whatever became of the one before: the user is told
    // of the failed bootstrap in any case.
    if (const Result<QByteArray> xml = plistfile::toXml(previous); xml.has_value())
        (void)writeOwnerOnly(path, xml.value());
    bootstrap(facts, path);
}

} // namespace

QString agentPath(const InstallFacts &facts)
{
    if (!present(facts.bundleIdentifier))
        return {};
#ifdef Q_OS_MACOS
    const QString folder = QStringLiteral("Library/LaunchAgents");
#else
    const QString folder = QStringLiteral(".config/zorva-mobile/LaunchAgents");
#endif
    return join(facts.home, folder + u'/' + *facts.bundleIdentifier + QStringLiteral(".plist"));
}

QString serviceTarget(const InstallFacts &facts)
{
    if (!present(facts.bundleIdentifier))
        return {};
    return join(guiDomain(facts), *facts.bundleIdentifier);
}

Result<void> installService(const InstallFacts &facts)
{
    if (runsFromTransientLocation(facts))
        return Failure(kMovedText);
    if (facts.uid == 0)
        return Failure(superuserText(kTextPlatform));
    if (!present(facts.bundleIdentifier) || !present(facts.connectorBuild))
        return Failure(kIncompleteText);

    const QString path = agentPath(facts);
    const QString target = serviceTarget(facts);
    const plistfile::Ptr agent = agentPropertyList(facts);

    for (const QString &directory : {QFileInfo(path).absolutePath(), logDirectory(facts)}) {
        if (const Result<void> made = makeDirectory(directory); !made.has_value())
            return Failure(kDirectoryText + made.error());
    }

    const SequenceTurn turn(facts);
    if (const Result<void> taken = turn.taken(); !taken.has_value())
        return taken;

    // An agent that is current and loaded is left running untouched.
    const plistfile::Ptr previous = plistfile::readDictionary(path);
    if (previous && plistfile::sameContent(previous.get(), agent.get())
        && succeeds(facts, {QStringLiteral("print"), target}))
        return {};

    const Result<QByteArray> xml = plistfile::toXml(agent.get());
    if (!xml.has_value())
        return Failure(kSaveText);
    if (const Result<void> written = writeOwnerOnly(path, xml.value()); !written.has_value())
        return Failure(kSaveText + written.error());

    // The job may not be loaded at all, so a failed boot-out means nothing.
    succeeds(facts, {QStringLiteral("bootout"), target});
    if (bootstrap(facts, path))
        return {};
    rollBack(facts, path, previous.get());
    return Failure(bootstrapFailureText(kTextPlatform, *facts.bundleIdentifier));
}

Result<void> installService()
{
    return installService(systemInstallFacts());
}

Result<void> removeService(const InstallFacts &facts)
{
    if (!present(facts.bundleIdentifier))
        return Failure(kIncompleteText);

    const SequenceTurn turn(facts);
    if (const Result<void> taken = turn.taken(); !taken.has_value())
        return taken;

    const QString target = serviceTarget(facts);
    if (!succeeds(facts, {QStringLiteral("bootout"), target}) && succeeds(facts, {QStringLiteral("print"), target}))
        return Failure(kLogOutText);

    const QString path = agentPath(facts);
    QFile file(path);
    if (file.exists() && !file.remove())
        return Failure(kRemoveText + file.errorString());
    return {};
}

Result<void> removeService()
{
    return removeService(systemInstallFacts());
}
