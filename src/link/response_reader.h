#pragma once

#include <cstddef>
#include <memory>
#include <string>

// What one answer of the connector came to.
struct ReadAnswer {
    // HTTP status exactly 200 and the whole message arrived.
    bool succeeded = false;
    // The kept body, never more than the limit.
    std::string body;
    // The body passed the limit and reading stopped there; body is then empty.
    bool overLimit = false;
};

// Reads one HTTP/1.1 answer as its bytes arrive, in pieces of any size,
// holding no more than the header limit and the body limit at any time.
// Interim answers (1xx other than 101) ahead of it are passed over, their
// heads counting against the same header limit. The body of a poll is kept
// when the status is 200, the body of an action when it is not; gzip
// (every member of it) and deflate bodies are decoded on the way in, and the
// decoded bytes count against the same limit, so a compression bomb stops
// at the limit.
class ResponseReader {
public:
    // Longest status line and header block taken.
    static constexpr std::size_t headerLimit = 16 * 1024;

    enum class Progress { Reading, Ended };

    ResponseReader(bool action, std::size_t limit);
    ~ResponseReader();
    ResponseReader(const ResponseReader &) = delete;
    ResponseReader &operator=(const ResponseReader &) = delete;

    // Takes the next bytes from the server. Once Ended, answer() holds the outcome.
    Progress feed(const char *data, std::size_t size);
    // The server ended the stream: a body that runs to the close ends here,
    // anything else that is not yet whole broke off.
    void closed();
    // The transfer broke off (reset, timeout): a failure whatever came before.
    void broke();

    bool ended() const;
    const ReadAnswer &answer() const;

    // Only for the parser's body sink.
    class Inside;

private:
    std::unique_ptr<Inside> inside;
};
