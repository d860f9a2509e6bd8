#include "live_fixture.h"

namespace {

std::string joined(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    return text;
}

std::string squareModules(int side)
{
    std::string modules;
    for (int i = 0; i < side * side; ++i)
        modules += (i * 7 + i / side) % 3 == 0 ? '1' : '0';
    return modules;
}

} // namespace

QByteArray documentBody(const std::string &status, const std::string &pairing, const std::string &zorvaState)
{
    return QByteArray::fromStdString(joined({"zorva-connector-desktop/2", status, "书房的电脑", zorvaState,
                                             "Zorva 2.4", "", "3", pairing, "", "", "", "", "", "", "marrowfin"}));
}

QByteArray codeDocumentBody(qint64 expiresAt)
{
    return QByteArray::fromStdString(joined({"zorva-connector-desktop/2", "online", "书房的电脑", "ready",
                                             "Zorva 2.4", "", "3", "code", std::to_string(expiresAt), "428913",
                                             "21", squareModules(21), "", "", "marrowfin"}));
}

LiveTest::LiveTest()
{
    env.uptime = [this] { return uptime; };
    env.nowMs = [this] { return nowMs; };
    env.facts = [this] { return install.facts; };
    env.port = server.port();
    controller = std::make_unique<ConnectorWindow>(env);
    controller->buildWindow();
    controller->session = new ConnectorClient(env.port, controller.get());
    finishedReplies = std::make_unique<QSignalSpy>(controller->session->findChild<QNetworkAccessManager *>(),
                                                   &QNetworkAccessManager::finished);
}

LiveTest::~LiveTest()
{
    // A service job still waiting on the stand-in must end before its
    // temporary bundle goes away.
    install.release();
    QThreadPool::globalInstance()->waitForDone();
}

bool LiveTest::waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

void LiveTest::pollOnce()
{
    const qsizetype before = server.requests.size();
    controller->tick();
    ASSERT_TRUE(controller->requesting);
    ASSERT_TRUE(waitFor([&] { return !controller->requesting; }));
    ASSERT_EQ(server.requests.size(), before + 1);
}

void LiveTest::actAndWait(const QString &path, const QJsonObject &body)
{
    const qsizetype before = server.requests.size();
    controller->act(path, body);
    ASSERT_TRUE(controller->mutating);
    ASSERT_TRUE(waitFor([&] { return !controller->mutating; }));
    ASSERT_GT(server.requests.size(), before);
}

QJsonObject LiveTest::jsonBody(qsizetype request) const
{
    return QJsonDocument::fromJson(server.requests.at(request).body).object();
}
