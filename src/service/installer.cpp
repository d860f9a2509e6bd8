#include "installer.h"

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
    setString(environment, "ZORVA_MOBILE_CONNECTOR_PORT", QStringLiteral("8093"));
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
// existing directory is fine. Returns the system's description on failure.
std::optional<QString> makeDirectory(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

int bootstrap(const InstallFacts &facts, const QString &path)
{
    return launchctl(facts, {QStringLiteral("bootstrap"), guiDomain(facts), path});
}

// After a failed bootstrap launchd must not be left with a file it refused:
// the previous agent comes back, or no agent at all.
void rollBack(const InstallFacts &facts, const QString &path, plist_t previous)
{
    if (!previous) {
        QFile::remove(path);
        return;
    }
    // Whatever becomes of the rewrite, the bootstrap is tried: it reports.
    if (const std::optional<QByteArray> xml = plistfile::toXml(previous))
        (void)writeOwnerOnly(path, *xml);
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

QString agentPath()
{
    return agentPath(systemInstallFacts());
}

QString serviceTarget(const InstallFacts &facts)
{
    if (!present(facts.bundleIdentifier))
        return {};
    return join(guiDomain(facts), *facts.bundleIdentifier);
}

QString serviceTarget()
{
    return serviceTarget(systemInstallFacts());
}

std::optional<QString> installService(const InstallFacts &facts)
{
    if (runsFromTransientLocation(facts))
        return kMovedText;
    if (facts.uid == 0)
        return superuserText(kTextPlatform);
    if (!present(facts.bundleIdentifier) || !present(facts.connectorBuild))
        return kIncompleteText;

    const QString path = agentPath(facts);
    const QString target = serviceTarget(facts);
    const plistfile::Ptr agent = agentPropertyList(facts);

    for (const QString &directory : {QFileInfo(path).absolutePath(), logDirectory(facts)}) {
        if (const std::optional<QString> error = makeDirectory(directory))
            return kDirectoryText + *error;
    }

    const SequenceTurn turn(facts);
    if (const Result<void> taken = turn.taken(); !taken.has_value())
        return taken.error();

    // An agent that is current and loaded is left running untouched.
    const plistfile::Ptr previous = plistfile::readDictionary(path);
    if (previous && plistfile::sameContent(previous.get(), agent.get())
        && launchctl(facts, {QStringLiteral("print"), target}) == 0)
        return std::nullopt;

    const std::optional<QByteArray> xml = plistfile::toXml(agent.get());
    if (!xml)
        return kSaveText;
    if (const Result<void> written = writeOwnerOnly(path, *xml); !written.has_value())
        return kSaveText + written.error();

    // The job may not be loaded at all, so a failed boot-out means nothing.
    launchctl(facts, {QStringLiteral("bootout"), target});
    if (bootstrap(facts, path) == 0)
        return std::nullopt;
    rollBack(facts, path, previous.get());
    return bootstrapFailureText(kTextPlatform, *facts.bundleIdentifier);
}

std::optional<QString> installService()
{
    return installService(systemInstallFacts());
}

std::optional<QString> removeService(const InstallFacts &facts)
{
    if (!present(facts.bundleIdentifier))
        return kIncompleteText;

    const SequenceTurn turn(facts);
    if (const Result<void> taken = turn.taken(); !taken.has_value())
        return taken.error();

    const QString target = serviceTarget(facts);
    if (launchctl(facts, {QStringLiteral("bootout"), target}) != 0
        && launchctl(facts, {QStringLiteral("print"), target}) == 0)
        return kLogOutText;

    const QString path = agentPath(facts);
    QFile file(path);
    if (file.exists() && !file.remove())
        return kRemoveText + file.errorString();
    return std::nullopt;
}

std::optional<QString> removeService()
{
    return removeService(systemInstallFacts());
}
