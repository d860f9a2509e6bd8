#include "response_reader.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/system/error_code.hpp>

#include <zlib.h>

#include <limits>
#include <optional>

namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

// Hands each piece of the body to the reader as the parser frees it, so the
// parser itself never holds a body.
struct SinkBody {
    using value_type = ResponseReader::Inside *;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields> &, value_type &sink) : sink(sink)
        {
        }
        void init(const boost::optional<std::uint64_t> &, error_code &error) { error = {}; }
        template <class Buffers>
        std::size_t put(const Buffers &buffers, error_code &error);
        void finish(error_code &error);

    private:
        value_type &sink;
    };
};

bool compressed(boost::beast::string_view encoding)
{
    // Each name carries a zlib or gzip stream, which inflate tells apart by itself.
    return boost::beast::iequals(encoding, "gzip") || boost::beast::iequals(encoding, "x-gzip")
        || boost::beast::iequals(encoding, "deflate");
}

error_code brokenBody()
{
    return boost::system::errc::make_error_code(boost::system::errc::bad_message);
}

} // namespace

class ResponseReader::Inside {
public:
    Inside(bool action, std::size_t limit) : action(action), limit(limit) { startMessage(); }

    ~Inside()
    {
        if (inflating)
            inflateEnd(&stream);
    }

    ResponseReader::Progress feed(const char *data, std::size_t size);
    void closed();
    void end(ReadAnswer outcome)
    {
        answer = std::move(outcome);
        ended = true;
    }

    void take(const char *data, std::size_t size, error_code &error);
    void finishBody(error_code &error);

    ReadAnswer answer;
    bool ended = false;

private:
    // A parser for the next message, whose head may take what the heads
    // before it left of the header limit.
    void startMessage();
    // Decides, once the header is whole, what becomes of the body.
    void headerDone();
    void parsed(const error_code &error);
    void inflateInto(const char *data, std::size_t size, error_code &error);

    const bool action;
    const std::size_t limit;
    // One message's parser: a new one for each message (a parser reads one).
    std::optional<http::response_parser<SinkBody>> parser;
    // What the heads of the interim answers before this one left of the
    // header limit, and what this message's parser has taken so far.
    std::size_t headerBudget = headerLimit;
    std::size_t messageBytes = 0;
    // Bytes the parser has not taken yet: never more than a header block
    // and one piece from the socket.
    std::string unparsed;
    bool headerSeen = false;
    // Whether the parser has been given the first bytes of a chunked body.
    bool chunksBegun = false;
    bool keepBody = false;
    bool inflating = false;
    bool streamEnded = false;
    z_stream stream{};
    // Bytes inflate has written into the body so far.
    std::size_t decoded = 0;
    std::string body;
};

template <class Buffers>
std::size_t SinkBody::reader::put(const Buffers &buffers, error_code &error)
{
    error = {};
    std::size_t taken = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
        const boost::asio::const_buffer piece = *it;
        sink->take(static_cast<const char *>(piece.data()), piece.size(), error);
        if (error)
            return taken;
        taken += piece.size();
    }
    return taken;
}

void SinkBody::reader::finish(error_code &error)
{
    sink->finishBody(error);
}

void ResponseReader::Inside::startMessage()
{
    parser.emplace();
    parser->header_limit(std::uint32_t(headerBudget));
    // The body's limit depends on the status, known only with the header.
    // (A number, not none: this Beast compares a length with none as
    // greater and would refuse every announced length.)
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser->eager(false);
    parser->get().body() = this;
    messageBytes = 0;
    headerSeen = false;
}

ResponseReader::Progress ResponseReader::Inside::feed(const char *data, std::size_t size)
{
    if (ended)
        return Progress::Ended;
    unparsed.append(data, size);
    while (!ended) {
        // A message whose header is all there is (a 204, a 304, a zero
        // length) is done with the header itself; bytes after the message
        // are nobody's.
        if (headerSeen && parser->is_done()) {
            parsed({});
            break;
        }
        if (unparsed.empty())
            break;
        // This Beast asserts when a chunked body opens with its last chunk
        // and fewer than five of its bytes have come. No whole chunked body
        // is shorter than five bytes ("0\r\n\r\n"), so holding them back
        // until then changes no answer.
        if (headerSeen && parser->chunked() && !chunksBegun) {
            if (unparsed.size() < 5)
                break;
            chunksBegun = true;
        }
        error_code error;
        const std::size_t used = parser->put(boost::asio::buffer(unparsed), error);
        unparsed.erase(0, used);
        messageBytes += used;
        if (error == http::error::need_more)
            break;
        if (error) {
            parsed(error);
            break;
        }
        if (parser->is_header_done() && !headerSeen) {
            headerSeen = true;
            headerDone();
        } else if (used == 0) {
            break;
        }
    }
    return ended ? Progress::Ended : Progress::Reading;
}

void ResponseReader::Inside::headerDone()
{
    const int status = parser->get().result_int();
    // An interim answer (100 Continue, 103 Early Hints) is a head alone, and
    // the answer proper follows it on the same connection. A 101 means the
    // connection is no HTTP any more: a failure like any other status.
    if (status / 100 == 1 && status != 101) {
        headerBudget -= messageBytes;
        startMessage();
        return;
    }
    // Nothing that follows can make a poll other than 200 succeed.
    if (!action && status != 200) {
        end({});
        return;
    }
    // Only a 200 poll's document and a failed action's error reply are kept;
    // a 200 action's body is read to its end and dropped.
    keepBody = action != (status == 200);
    parser->eager(true);
    if (!keepBody)
        return;
    const boost::optional<std::uint64_t> announced = parser->content_length();
    if (announced && *announced > limit) {
        end({!action, {}, true});
        return;
    }
    if (!compressed(parser->get()[http::field::content_encoding])) {
        parser->body_limit(limit);
        return;
    }
    // Past its announced length, a compressed body is held to the limit by
    // what it decodes to, not by its raw bytes: the parser would weigh a large piece of raw bytes before
    // inflate had seen any of it, so the same answer could end as too long or
    // as broken depending on how the socket parted it. Raw bytes are never
    // kept, and the transfer's own deadline bounds how many may come.
    // 15 window bits plus 32: a zlib or a gzip wrapper, whichever comes.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        end({});
        return;
    }
    inflating = true;
    // Decoded straight into the body, one byte past the limit at most:
    // that byte is enough to know it is too long.
    body.resize(limit + 1);
}

void ResponseReader::Inside::take(const char *data, std::size_t size, error_code &error)
{
    if (!keepBody)
        return;
    if (inflating) {
        inflateInto(data, size, error);
        return;
    }
    if (body.size() + size > limit) {
        error = http::error::body_limit;
        return;
    }
    body.append(data, size);
}

void ResponseReader::Inside::inflateInto(const char *data, std::size_t size, error_code &error)
{
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef *>(body.data() + decoded);
    stream.avail_out = static_cast<uInt>(limit + 1 - decoded);
    int result = Z_OK;
    while ((result == Z_OK || result == Z_STREAM_END) && stream.avail_in > 0 && stream.avail_out > 0) {
        // A gzip body may hold several members one after another: bytes
        // after the end of one begin the next, which must be whole too, and
        // all of them count against the one limit. (A zlib stream after
        // another is read alike; anything else there breaks the body.)
        if (streamEnded)
            inflateReset(&stream);
        result = inflate(&stream, Z_NO_FLUSH);
        streamEnded = result == Z_STREAM_END;
    }
    decoded = limit + 1 - stream.avail_out;
    if (decoded > limit)
        error = http::error::body_limit;
    else if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        error = brokenBody();
}

void ResponseReader::Inside::finishBody(error_code &error)
{
    error = {};
    if (inflating && !streamEnded)
        error = brokenBody();
}

void ResponseReader::Inside::parsed(const error_code &error)
{
    if (error == http::error::body_limit)
        end({!action, {}, true});
    else if (error)
        end({});
    else {
        if (inflating)
            body.resize(decoded);
        end({parser->get().result_int() == 200, keepBody ? std::move(body) : std::string(), false});
    }
}

void ResponseReader::Inside::closed()
{
    if (ended)
        return;
    if (!headerSeen) {
        end({});
        return;
    }
    error_code error;
    parser->put_eof(error);
    parsed(error ? error : (parser->is_done() ? error_code{} : brokenBody()));
}

ResponseReader::ResponseReader(bool action, std::size_t limit) : inside(std::make_unique<Inside>(action, limit)) {}

ResponseReader::~ResponseReader() = default;

ResponseReader::Progress ResponseReader::feed(const char *data, std::size_t size)
{
    return inside->feed(data, size);
}

void ResponseReader::closed()
{
    inside->closed();
}

void ResponseReader::broke()
{
    if (!inside->ended)
        inside->end({});
}

bool ResponseReader::ended() const
{
    return inside->ended;
}

const ReadAnswer &ResponseReader::answer() const
{
    return inside->answer;
}
