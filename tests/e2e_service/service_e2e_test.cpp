#include "unprivileged_user.h"

#include "desktop_state.h"
#include "install_facts.h"
#include "installer.h"
#include "plist_file.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint16 kPort = 8093;

bool somethingListens()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

struct Reply {
    int status = 0;
    QByteArray body;
};

Reply getDesktop()
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/connector/desktop").arg(kPort)));
    request.setTransferTimeout(3000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply result {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return result;
}

bool validDocument(const QByteArray &body)
{
    static DesktopBuffer buffer;
    DesktopState state;
    return desktopIntake(std::span<const char>(body.constData(), static_cast<size_t>(body.size())), buffer)
        && desktopParse(buffer.data(), state) && state.format == "zorva-connector-desktop/2";
}

struct FileMark {
    QByteArray bytes;
    timespec modified {};
    mode_t mode = 0;
    bool operator==(const FileMark &other) const
    {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec && mode == other.mode;
    }
};

std::optional<FileMark> mark(const QString &path)
{
    QFile file(path);
    struct stat status {};
    if (!file.open(QIODevice::ReadOnly) || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileMark {file.readAll(), status.st_mtim, status.st_mode & 07777};
}

} // namespace

TEST(ServiceEndToEnd, InstallServesTheConnectorAndUninstallRemovesEverything)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    const QString bundle = qEnvironmentVariable("ZORVA_BUNDLE_DIR");
    ASSERT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/bin/zorva-connector"))) << "ZORVA_BUNDLE_DIR: " << bundle.toStdString();
    ASSERT_FALSE(somethingListens()) << "port " << kPort << " on 127.0.0.1 is already taken; stop whatever listens there and run again";

    UnprivilegedUser user;
    const std::optional<QString> problem = UnprivilegedUser::prepare(user);
    ASSERT_FALSE(problem) << problem->toStdString();
    const std::optional<QString> copy = user.copyIn(bundle, QStringLiteral("Zorva.bundle"));
    ASSERT_TRUE(copy);
    const QString executable = *copy + QStringLiteral("/bin/zorva-connector");
    UserCleanup cleanup {user, executable};

    InstallFacts facts;
    facts.home = user.home();
    facts.uid = user.uid();
    facts.bundleIdentifier = plistfile::stringValue(plistfile::readDictionary(*copy + QStringLiteral("/Info.plist")).get(),
                                                    "CFBundleIdentifier");
    ASSERT_TRUE(facts.bundleIdentifier);
    const QString agent = agentPath(facts);
    const QString autostart = user.home() + QStringLiteral("/.config/autostart/") + *facts.bundleIdentifier + QStringLiteral(".desktop");
    const QStringList print {*copy + QStringLiteral("/bin/connector-launchctl"), QStringLiteral("print"), serviceTarget(facts)};

    const CommandResult installed = user.run({executable, QStringLiteral("--install")});
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();

    Reply reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        reply = getDesktop();
        if (reply.status == 200)
            break;
        QThread::msleep(200);
    }
    ASSERT_EQ(reply.status, 200) << "the connector did not answer within 15 seconds";
    EXPECT_TRUE(validDocument(reply.body)) << reply.body.toStdString();

    const std::optional<FileMark> before = mark(agent);
    ASSERT_TRUE(before) << agent.toStdString();
    EXPECT_EQ(before->mode, 0600u);
    EXPECT_TRUE(QFileInfo::exists(autostart));
    EXPECT_EQ(user.run(print).status, 0);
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
