// A connector that misbehaves on purpose. Whatever it does, a request ends
// as an ordinary failure, the window keeps working meanwhile, and the
// program holds no more memory than a few answers' worth.
#include "live_fixture.h"
#include "resident_memory.h"
#include "response_reader.h"

#include <QElapsedTimer>
#include <QTimer>

#include <zlib.h>

#include <optional>
#include <string>

namespace {

const QString kUnavailable = QStringLiteral("●  服务不可用");

// Far above what a few bounded answers take, far below what a client that
// buffers a hostile answer whole would reach.
constexpr qint64 kResidentGrowthLimitKb = 64 * 1024;
// What an endless head may add. AddressSanitizer keeps freed memory in
// quarantine, still resident, so under it only the coarse bound holds.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 kEndlessHeadGrowthLimitKb = kResidentGrowthLimitKb;
#else
constexpr qint64 kEndlessHeadGrowthLimitKb = 2 * 1024;
#endif

ScriptedReply reply(int status, const QByteArray &body, ScriptedReply::Framing framing,
                    QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return {status, body, std::move(headers), framing, false};
}

ScriptedReply afterInterim(const QByteArray &interim, ScriptedReply answer)
{
    answer.interim = interim;
    return answer;
}

const QByteArray kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
const QByteArray kEarlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n";

// A gzip stream of data, whole.
QByteArray gzipped(const QByteArray &data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// data as a gzip body of two members, parted in the middle.
QByteArray gzippedInTwo(const QByteArray &data)
{
    return gzipped(data.left(data.size() / 2)) + gzipped(data.mid(data.size() / 2));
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
    ASSERT_TRUE(w().state().code.has_value());

    server.answer(reply(200, codeDocumentBody(nowMs + 600000), Framing::Drip));
    uptime += 2;
    QElapsedTimer dripping;
    dripping.start();
    w().tick();
    ASSERT_TRUE(waitForRequests(2));
    // A header that comes a byte a second never lets the wait for data run
    // out either.
    server.answer(reply(200, documentBody(), Framing::HeadTrickle));
    ConnectorClient trickled(server.port());
    std::optional<ConnectorAnswer> trickledAnswer;
    trickled.get(QStringLiteral("/api/connector/desktop"), [&](const ConnectorAnswer &answer) { trickledAnswer = answer; });
    ASSERT_TRUE(waitForRequests(3));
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
        {"Content-Length longer than the document, then the close", false, reply(200, documentBody(), Framing::CutShort)},
        {"endless head", false, reply(200, {}, Framing::EndlessHead)},
        {"one endless header line", false, reply(200, {}, Framing::EndlessHeadLine)},
        {"interim answers past the header limit, then the document", false,
         afterInterim(QByteArray(kContinue).repeated(int(ResponseReader::headerLimit / kContinue.size()) + 1),
                      reply(200, documentBody(), Framing::Length))},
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

    ASSERT_TRUE(QTest::qWaitFor([&] { return !w().state().requesting && trickledAnswer; }, 40000));
    EXPECT_GE(dripping.elapsed(), 19000);
    EXPECT_FALSE(trickledAnswer->succeeded);
    EXPECT_GE(server.deliveries[2].bodyBytesSent, 5);
    EXPECT_FALSE(server.deliveries[2].complete);
    countdown.stop();
    EXPECT_EQ(views().badge->fullText(), kUnavailable);
    const Delivery &drip = server.deliveries[1];
    EXPECT_GE(drip.bodyBytesSent, 5) << "bytes kept coming, so only the whole-transfer limit can have ended it";
    EXPECT_FALSE(drip.complete);
    EXPECT_GE(countdowns.size(), 20) << "the countdown went on while the answer dripped";
    server.dropConnections();
}

// A header that never ends costs the header limit and no more: the request
// fails, the memory stays where it was, the client lets go of the stream,
// and its next request goes through.
TEST_F(LiveTest, EndlessHeadsEndAtTheHeaderLimitAndTheNextRequestGoesThrough)
{
    using Framing = ScriptedReply::Framing;
    server.setStandingReply(reply(200, documentBody(), Framing::Length));
    ConnectorClient client(server.port());
    for (const Framing framing : {Framing::EndlessHead, Framing::EndlessHeadLine}) {
        SCOPED_TRACE(framing == Framing::EndlessHead ? "header lines for ever" : "one header line for ever");
        const qsizetype index = server.requests.size();
        const qint64 residentBefore = residentKb();
        server.answer(reply(200, {}, framing));
        const ConnectorAnswer failed = answerOf(client, false);
        EXPECT_FALSE(failed.succeeded);
        EXPECT_FALSE(failed.overLimit);
        EXPECT_LT(residentKb() - residentBefore, kEndlessHeadGrowthLimitKb);
        ASSERT_TRUE(waitFor([&] { return server.deliveries[index].peerClosed; }));
        const ConnectorAnswer next = answerOf(client, false);
        EXPECT_TRUE(next.succeeded);
        EXPECT_EQ(next.body, documentBody());
    }
}

// However an answer's bytes are parted on the way, and however its body
// ends, the client reads the same answer.
TEST_F(LiveTest, AnswersAreReadWhereverTheirBytesArePartedAndHoweverTheirBodiesEnd)
{
    using Framing = ScriptedReply::Framing;
    ConnectorClient client(server.port());
    const QByteArray small = "{\"state\":\"split\"}";
    // The status line, the header, both chunks' sizes, data and ends, and
    // the last chunk: the whole answer is under 100 bytes. Ahead of it, an
    // interim answer is parted anywhere up to the answer's first bytes.
    for (const auto &[interim, partedUpTo] : {std::pair{QByteArray(), qsizetype(100)},
                                               std::pair{kContinue, kContinue.size() + 2}}) {
        for (qsizetype at = 1; at < partedUpTo; ++at) {
            SCOPED_TRACE("parted after byte " + std::to_string(at) + " of " + std::to_string(interim.size())
                         + " bytes of interim answer and the answer");
            ScriptedReply parted = afterInterim(interim, reply(200, small, Framing::Split));
            parted.splitAt = at;
            server.answer(parted);
            const ConnectorAnswer answer = answerOf(client, false);
            EXPECT_TRUE(answer.succeeded);
            EXPECT_EQ(answer.body, small);
        }
    }

    const QByteArray error = "{\"error\":\"到此为止\"}";
    struct Case {
        const char *name;
        bool action;
        ScriptedReply reply;
        bool succeeded;
        QByteArray body;
    };
    const Case cases[] = {
        {"HTTP/1.0 document up to the close", false, reply(200, documentBody(), Framing::CloseDelimited), true, documentBody()},
        {"HTTP/1.0 error reply up to the close", true, reply(500, error, Framing::CloseDelimited), false, error},
        {"gzip document up to the close", false,
         reply(200, gzipped(documentBody()), Framing::CloseDelimited, {{"Content-Encoding", "gzip"}}), true, documentBody()},
        {"101 status", false, reply(101, documentBody(), Framing::Length), false, {}},
        {"100 Continue, then the document", false, afterInterim(kContinue, reply(200, documentBody(), Framing::Length)),
         true, documentBody()},
        {"103 Early Hints, then the chunked document", false,
         afterInterim(kEarlyHints, reply(200, documentBody(), Framing::Chunked)), true, documentBody()},
        {"100 Continue and 103 Early Hints, then the action's 200", true,
         afterInterim(kContinue + kEarlyHints, reply(200, {}, Framing::Length)), true, {}},
        {"100 Continue, then the error reply", true, afterInterim(kContinue, reply(500, error, Framing::Length)), false, error},
        {"100 Continue, then 101", false, afterInterim(kContinue, reply(101, documentBody(), Framing::Length)), false, {}},
        {"gzip document of two members", false,
         reply(200, gzippedInTwo(documentBody()), Framing::Length, {{"Content-Encoding", "gzip"}}), true, documentBody()},
        {"gzip error reply of two members, up to the close", true,
         reply(500, gzippedInTwo(error), Framing::CloseDelimited, {{"Content-Encoding", "gzip"}}), false, error},
        {"gzip document whose second member is cut short", false,
         reply(200, gzippedInTwo(documentBody()).chopped(4), Framing::Length, {{"Content-Encoding", "gzip"}}), false, {}},
        {"gzip document with bytes of no member after it", false,
         reply(200, gzipped(documentBody()) + "trailing", Framing::Length, {{"Content-Encoding", "gzip"}}), false, {}},
        {"204 status", false, reply(204, {}, Framing::Length), false, {}},
        {"304 status", false, reply(304, documentBody(), Framing::Length), false, {}},
        {"Content-Length longer than the error reply, then the close", true, reply(500, error, Framing::CutShort), false, {}},
    };
    for (const Case &framing : cases) {
        SCOPED_TRACE(framing.name);
        server.answer(framing.reply);
        const ConnectorAnswer answer = answerOf(client, framing.action);
        EXPECT_EQ(answer.succeeded, framing.succeeded);
        EXPECT_FALSE(answer.overLimit);
        EXPECT_EQ(answer.body, framing.body);
    }

    // Members each under the limit are held to it together.
    const qint64 member = ConnectorClient::pollBodyLimit / 2 + 1;
    server.answer(reply(200, gzippedZeros(member) + gzippedZeros(member), Framing::Length, {{"Content-Encoding", "gzip"}}));
    const ConnectorAnswer members = answerOf(client, false);
    EXPECT_TRUE(members.overLimit);
    EXPECT_TRUE(members.body.isEmpty());
}
