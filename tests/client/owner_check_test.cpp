// The port is fixed, so another account's connector may be the one that
// answers on it. The client then sends it nothing at all, the window shows
// the service as unavailable, and the browser is not sent to its page.
#include "live_fixture.h"
#include "opened_urls.h"
#include "result_print.h"
#include "test_account.h"

#include <QMessageBox>
#include <QProcess>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The stand-in connector, run by the given account or by the test's own,
// listening as options ask.
class OwnerServer {
public:
    explicit OwnerServer(const TestAccount *user, const QStringList &options = {})
    {
        if (user) {
            // A copy each, as one may still be running.
            static int copies = 0;
            const Result<QString> copy = user->copyIn(QStringLiteral(ZORVA_OWNER_SERVER),
                                                      QStringLiteral("owner-server-%1").arg(++copies));
            EXPECT_TRUE(copy.has_value()) << copy.error().toStdString();
            user->start(process, {}, QStringList{copy.value_or(QString())} + options);
        } else {
            process.start(QStringLiteral(ZORVA_OWNER_SERVER), options);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.canReadLine(); }, 10000));
        port = quint16(process.readLine().trimmed().toUInt());
    }
    ~OwnerServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    // One line a connection that ended, in order.
    QStringList connections()
    {
        while (process.canReadLine())
            seen << QString::fromLatin1(process.readLine().trimmed());
        return seen;
    }

    quint16 port = 0;

private:
    QProcess process;
    QStringList seen;
};

// What the program writes on standard error while it is in use.
class StandardError {
public:
    StandardError()
    {
        file.open();
        saved = ::dup(STDERR_FILENO);
        ::dup2(int(file.handle()), STDERR_FILENO);
    }
    ~StandardError() { restore(); }
    QStringList lines()
    {
        restore();
        file.seek(0);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void restore()
    {
        if (saved >= 0) {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            saved = -1;
        }
    }
    QTemporaryFile file;
    int saved = -1;
};

} // namespace

class OwnerCheckTest : public LiveTest {
protected:
    // The window, as a fresh launch would have it, polling the stand-in.
    void pollStandIn(quint16 port)
    {
        finishedReplies.reset();
        env.port = port;
        controller = std::make_unique<ConnectorWindow>(env);
        controller->buildWindow();
        controller->session().setTransport(new ConnectorClient(port, controller.get()));
        controller->tick();
        ASSERT_TRUE(waitFor([&] { return !controller->state().requesting; }));
    }
};

TEST_F(OwnerCheckTest, AnotherAccountsConnectorIsSentNothing)
{
    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    OwnerServer foreign(&user);
    ASSERT_NE(foreign.port, 0);

    StandardError standardError;
    pollStandIn(foreign.port);
    EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  服务不可用"));
    const QString heldByOther = QStringLiteral("端口 %1 正被本机另一个账号的连接器占用。请在该账号中停止它，或注销该账号。")
                                    .arg(foreign.port);
    EXPECT_EQ(views().notice->fullText(), heldByOther);
    ConnectorClient client(foreign.port);
    for (const bool action : {false, true}) {
        const ConnectorAnswer answer = answerOf(client, action);
        EXPECT_FALSE(answer.succeeded);
        EXPECT_TRUE(answer.servedByOtherAccount);
    }
    uptime += 2;
    controller->tick();
    ASSERT_TRUE(waitFor([&] { return !controller->state().requesting; }));
    // Each connection was made and left before a single byte went out.
    ASSERT_TRUE(waitFor([&] { return foreign.connections().size() == 4; }));
    EXPECT_EQ(foreign.connections(), QStringList(4, QStringLiteral("closed 0")));
    // Told once per client, not at every poll.
    const QStringList told = standardError.lines();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains(QStringLiteral("uid %1").arg(user.uid()))) << told[0].toStdString();

    // The browser is refused with the reason, and nothing else changes,
    // not even in the middle of an action.
    OpenedUrls opened({QStringLiteral("http")});
    views().badge->setFullText(QString());
    w().act(QStringLiteral("/api/connector/stop"), {});
    ASSERT_TRUE(controller->state().mutating);
    const bool retryShown = views().retry->isVisible();
    w().openBrowser();
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_EQ(views().badge->fullText(), QString());
    EXPECT_TRUE(controller->state().mutating);
    EXPECT_EQ(views().retry->isVisible(), retryShown);
    auto *refusal = w().topLevel()->findChild<QMessageBox *>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->informativeText(), heldByOther);
    refusal->close();

    // Its connections wait for data before they are accepted, so the kernel
    // names no owner for them while the client asks (uid 0, the test's own):
    // its listener's owner decides.
    OwnerServer deferred(&user, {QStringLiteral("defer-accept")});
    ASSERT_NE(deferred.port, 0);
    ConnectorClient deferredClient(deferred.port);
    EXPECT_FALSE(answerOf(deferredClient, false).succeeded);
    ASSERT_TRUE(waitFor([&] { return !deferred.connections().isEmpty(); }));
    EXPECT_EQ(deferred.connections(), QStringList{QStringLiteral("closed 0")});
}

TEST_F(OwnerCheckTest, OurOwnConnectorIsSpokenTo)
{
    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    struct Case {
        const char *name;
        QStringList options;
        // Another account listens on the same port, on [::] for IPv6 alone:
        // no IPv4 connection reaches it.
        bool foreignIpv6Only;
    };
    const Case cases[] = {
        {"accepting at once", {}, false},
        {"accepting once data comes", {QStringLiteral("defer-accept")}, false},
        {"another account listening for IPv6 alone", {}, true},
    };
    for (const Case &listening : cases) {
        SCOPED_TRACE(listening.name);
        OwnerServer own(nullptr, listening.options);
        ASSERT_NE(own.port, 0);
        std::optional<OwnerServer> foreign;
        if (listening.foreignIpv6Only) {
            foreign.emplace(&user, QStringList{QStringLiteral("ipv6-only"), QString::number(own.port)});
            ASSERT_EQ(foreign->port, own.port);
        }
        pollStandIn(own.port);
        EXPECT_EQ(views().badge->fullText(), QStringLiteral("●  未连接"));
        EXPECT_FALSE(controller->state().servedByOtherAccount);
        ASSERT_TRUE(waitFor([&] { return own.connections().size() == 1; }));
        EXPECT_TRUE(own.connections().first().startsWith(QStringLiteral("answered "))) << own.connections().first().toStdString();

        OpenedUrls opened({QStringLiteral("http")});
        w().openBrowser();
        EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:%1/connect.html").arg(own.port))});
    }
}
