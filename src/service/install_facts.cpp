#include "install_facts.h"

#include "bundle.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

std::optional<QString> present(const Result<QString> &text)
{
    if (!text.has_value())
        return std::nullopt;
    return text.value();
}

} // namespace

InstallFacts systemInstallFacts()
{
    InstallFacts facts;
    facts.home = QDir::homePath();
    facts.uid = ::getuid();
    facts.bundlePath = bundle::bundlePath();
    facts.executablePath = bundle::executablePath();
    facts.resourcePath = bundle::resourcePath();
    facts.bundleIdentifier = present(bundle::identifier());
    facts.connectorBuild = present(bundle::infoString("ConnectorBuild"));
#ifdef Q_OS_MACOS
    facts.serviceControl = QStringLiteral("/bin/launchctl");
#else
    // No launchd here: the bundle ships its own service manager with the same
    // print, bootout and bootstrap commands, beside the executable.
    facts.serviceControl = QFileInfo(facts.executablePath).absolutePath() + QStringLiteral("/connector-launchctl");
#endif
    return facts;
}
