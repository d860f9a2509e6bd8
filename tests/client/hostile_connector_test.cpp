// A connector that misbehaves on purpose. Whatever it does, a request ends
// as an ordinary failure, the window keeps working meanwhile, and the
// program holds no more memory than a few answers' worth.
#include "live_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <zlib.h>

namespace {

const QString kUnavailable = QStringLiteral("●  服务不可用");

// Far above what a few bounded answers take, far below what a client that
// buffers a hostile answer whole would reach.
constexpr qint64 kResidentGrowthLimitKb = 64 * 1024;

ScriptedReply reply(int status, const QByteArray &body, ScriptedReply::Framing framing,
                    QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return {status, body, std::move(headers), framing, false};
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A gzip stream of count zero bytes, made without holding them all.
QByteArray gzippedZeros(qint64 count)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper instead of zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray zeros(64 * 1024, '\0');
    QByteArray out;
    char buffer[16 * 1024];
    int flush = Z_NO_FLUSH;
    do {
        const qint64 piece = std::min<qint64>(count, zeros.size());
        count -= piece;
        flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(zeros.data());
        stream.avail_in = uInt(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

} // namespace

// The window's own poll drips one byte a second: the wait for data never
// runs out, so only the whole-transfer limit ends it, 20 s on. Meanwhile a
// second client meets every other kind of hostile answer, and the window
// goes on counting down.
TEST_F(LiveTest, HostileAnswersEndAsFailuresWhileTheWindowGoesOn)
{
    using Framing = ScriptedReply::Framing;
    server.answer(reply(200, codeDocumentBody(nowMs + 600000), Framing::Length));
    pollOnce();
    ASSERT_TRUE(w().code.has_value());

    server.answer(reply(200, codeDocumentBody(nowMs + 600000), Framing::Drip));
    uptime += 2;
    QElapsedTimer dripping;
    dripping.start();
    w().tick();
    ASSERT_TRUE(waitForRequests(2));
    QSet<QString> countdowns;
    QTimer countdown;
    QObject::connect(&countdown, &QTimer::timeout, [&] {
        nowMs += 1000;
        w().tick();
        countdowns.insert(views().pairDetail->fullText());
    });
    countdown.start(250);

    const QByteArray bomb = gzippedZeros(qint64(256) * 1024 * 1024);
    struct Case {
        const char *name;
        bool action;
        ScriptedReply reply;
    };
    const Case cases[] = {
        {"gzip document expanding to 1 MB", false,
         reply(200, gzippedZeros(1024 * 1024), Framing::Length, {{"Content-Encoding", "gzip"}})},
        {"gzip document expanding to 256 MB", false, reply(200, bomb, Framing::Chunked, {{"Content-Encoding", "gzip"}})},
        {"gzip error reply expanding to 256 MB", true, reply(500, bomb, Framing::Length, {{"Content-Encoding", "gzip"}})},
        {"reset halfway through the document", false, reply(200, codeDocumentBody(nowMs + 60000), Framing::Reset)},
        {"reset halfway through the error reply", true, reply(500, "{\"error\":\"半途而废\"}", Framing::Reset)},
        {"accepted and never answered", false, {200, documentBody(), {}, Framing::Length, true}},
        // Last: Qt's HTTP thread goes on reading an abandoned header stream
        // for as long as it comes, and no later request of that client gets
        // through until the service goes away.
        {"endless head", false, reply(200, {}, Framing::EndlessHead)},
    };
    ConnectorClient other(server.port());
    for (const Case &hostile : cases) {
        SCOPED_TRACE(hostile.name);
        const qint64 residentBefore = residentKb();
        server.answer(hostile.reply);
        const ConnectorAnswer answer = answerOf(other, hostile.action);
        if (hostile.action) {
            EXPECT_FALSE(answer.succeeded);
            EXPECT_TRUE(answer.body.isEmpty()) << "no error reply to show, so the fallback text";
        } else {
            EXPECT_TRUE(!answer.succeeded || answer.overLimit) << "a failed poll";
        }
        EXPECT_LT(residentKb() - residentBefore, kResidentGrowthLimitKb);
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return !w().requesting; }, 40000));
    EXPECT_GE(dripping.elapsed(), 19000);
    countdown.stop();
    EXPECT_EQ(views().badge->fullText(), kUnavailable);
    const Delivery &drip = server.deliveries[1];
    EXPECT_GE(drip.bodyBytesSent, 5) << "bytes kept coming, so only the whole-transfer limit can have ended it";
    EXPECT_FALSE(drip.complete);
    EXPECT_GE(countdowns.size(), 20) << "the countdown went on while the answer dripped";
    server.dropConnections();
}
