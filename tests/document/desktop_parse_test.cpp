/*
 * Runs desktopParse over a table of complete documents, each with the verdict and the field values
 * it must give. The builder helpers start from a valid idle or code document and change single
 * lines, so a refused row differs from an accepted one in little more than what its name says. The
 * test copies each row into a full-size buffer, parses it in place and, for accepted rows, checks
 * both the text of the fields and where they lie in that buffer.
 */
#include "desktop_state.h"
#include "document_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of the table. In a refused row the lines stay empty and the numbers 0, and the test does
// not compare them.
struct DocumentCase {
    std::string name;
    std::string document;
    bool accepted = false;
    // For an accepted document: the lines each field must show.
    DocumentLines lines;
    int32_t qrSize = 0;
    int64_t expiresAt = 0;
};

// The defaults of 0 are what an accepted document without a pairing code must show for side and
// expiry.
DocumentCase accept(std::string name, DocumentLines lines, int32_t qrSize = 0, int64_t expiresAt = 0)
{
    // The text has to be joined before the return statement moves the lines away.
    std::string document = joinLines(lines);
    return {std::move(name), std::move(document), true, std::move(lines), qrSize, expiresAt};
}

// Takes raw text, for faults that a list of lines cannot express, such as a missing final line
// feed or text behind it.
DocumentCase refuse(std::string name, std::string document)
{
    return {std::move(name), std::move(document), false, {}, 0, 0};
}

DocumentCase refuse(std::string name, const DocumentLines &lines)
{
    return refuse(std::move(name), joinLines(lines));
}

std::string withByte(std::string text, std::size_t index, char byte)
{
    // Uses at(), so an index outside the matrix throws instead of silently leaving a case that
    // tests nothing.
    text.at(index) = byte;
    return text;
}

// Must equal the number codeLines writes on its expiry line, because the unchanged code documents
// are expected to parse to it.
constexpr int64_t kExpiry = 1767225600000;

// Builds the fixed rows first and then adds the generated ones: free lines left empty, and
// combinations of status and pairing.
std::vector<DocumentCase> documentCases()
{
    const DocumentLines idle = idleLines();
    const DocumentLines code21 = codeLines(21);
    // 21 * 21 = 441 modules, so index 440 in the rows below is the last one, and substr(1) leaves
    // 440, one too few.
    const std::string modules21 = moduleMatrix(21);
    const std::string idleText = joinLines(idle);

    // Rows come in pairs around a limit. Sides run from 21 to 177 in steps of 4, so 17 and 181 lie
    // just outside and 23 falls between two steps, although each of them comes with a matrix of
    // matching size. A side may have three digits ("021") but not four ("0021"). An expiry may
    // have 15 digits but not 16, and must not be zero. In the matrix, '/' and '2' are the
    // neighbours of '0' and '1' in ASCII, and '\xb1' is '1' with the high bit set.
    std::vector<DocumentCase> cases = {
        accept("idle without code", idle),
        accept("thirdparty relay", withLine(idle, DocumentLine::RelayProvider, "thirdparty")),
        accept("code side 21", code21, 21, kExpiry),
        accept("code side 25", codeLines(25), 25, kExpiry),
        accept("code side 177", codeLines(177), 177, kExpiry),
        accept("side 021 counts as 21", withLine(code21, DocumentLine::QrSize, "021"), 21, kExpiry),
        accept("expiry of 15 digits", withLine(code21, DocumentLine::ExpiresAt, "999999999999999"), 21, 999999999999999),
        accept("expiry with leading zeros", withLine(code21, DocumentLine::ExpiresAt, "000000000000001"), 21, 1),
        accept("code of zeros", withLine(code21, DocumentLine::Code, "000000"), 21, kExpiry),
        accept("carriage return kept in a free line", withLine(idle, DocumentLine::DeviceName, "Mac\r")),
        accept("bytes that are not UTF-8", withLine(withLine(idle, DocumentLine::DeviceName, "\xff\xfe\xc3"), DocumentLine::Notice, "\x80\xc0")),
        accept("update offer", withLine(withLine(idle, DocumentLine::UpdateVersion, "1.4.0"), DocumentLine::UpdateUrl, "https://zorva.dev/get")),

        refuse("empty text", ""),
        refuse("fourteen lines", joinLines(DocumentLines(idle.begin(), idle.end() - 1))),
        refuse("sixteen lines", joinLines(idle) + "marrowfin\n"),
        refuse("missing final line feed", idleText.substr(0, idleText.size() - 1)),
        refuse("extra line feed at the end", idleText + "\n"),
        refuse("text after the last line feed", idleText + "x"),
        refuse("carriage return and line feed", [&] {
            // Free lines may keep a carriage return, as the "Mac\r" row shows, so the refusal has
            // to come from lines with fixed values, such as the provider.
            std::string text;
            for (const std::string &line : idle)
                text += line + "\r\n";
            return text;
        }()),
        refuse("carriage return on the provider line", withLine(idle, DocumentLine::RelayProvider, "marrowfin\r")),
        refuse("older format", withLine(idle, DocumentLine::Format, "zorva-connector-desktop/1")),
        refuse("format in other case", withLine(idle, DocumentLine::Format, "Zorva-connector-desktop/2")),
        refuse("format with a leading blank", withLine(idle, DocumentLine::Format, " zorva-connector-desktop/2")),
        refuse("status in capitals", withLine(idle, DocumentLine::Status, "IDLE")),
        refuse("status with a capital", withLine(idle, DocumentLine::Status, "Online")),
        refuse("status with a trailing blank", withLine(idle, DocumentLine::Status, "idle ")),
        refuse("unknown status", withLine(idle, DocumentLine::Status, "paused")),
        refuse("empty status", withLine(idle, DocumentLine::Status, "")),
        refuse("provider with a capital", withLine(idle, DocumentLine::RelayProvider, "Marrowfin")),
        refuse("provider in capitals", withLine(idle, DocumentLine::RelayProvider, "THIRDPARTY")),
        refuse("unknown provider", withLine(idle, DocumentLine::RelayProvider, "relay")),
        refuse("empty provider", withLine(idle, DocumentLine::RelayProvider, "")),
        refuse("side 0021 too long", withLine(code21, DocumentLine::QrSize, "0021")),
        refuse("side 17", withLine(withLine(code21, DocumentLine::QrSize, "17"), DocumentLine::QrModules, moduleMatrix(17))),
        refuse("side 23", withLine(withLine(code21, DocumentLine::QrSize, "23"), DocumentLine::QrModules, moduleMatrix(23))),
        refuse("side 181", withLine(withLine(code21, DocumentLine::QrSize, "181"), DocumentLine::QrModules, moduleMatrix(181))),
        refuse("empty side", withLine(code21, DocumentLine::QrSize, "")),
        refuse("side with a plus sign", withLine(code21, DocumentLine::QrSize, "+21")),
        refuse("side with a blank", withLine(code21, DocumentLine::QrSize, " 21")),
        refuse("matrix one module short", withLine(code21, DocumentLine::QrModules, modules21.substr(1))),
        refuse("matrix one module long", withLine(code21, DocumentLine::QrModules, modules21 + "0")),
        refuse("matrix with a 2 first", withLine(code21, DocumentLine::QrModules, withByte(modules21, 0, '2'))),
        refuse("matrix with a slash inside", withLine(code21, DocumentLine::QrModules, withByte(modules21, 200, '/'))),
        refuse("matrix with a letter last", withLine(code21, DocumentLine::QrModules, withByte(modules21, 440, 'a'))),
        refuse("matrix with a high-bit one", withLine(code21, DocumentLine::QrModules, withByte(modules21, 33, '\xb1'))),
        refuse("large matrix with one bad module",
               withLine(codeLines(177), DocumentLine::QrModules, withByte(moduleMatrix(177), 17000, 'O'))),
        refuse("large matrix with a bad first module",
               withLine(codeLines(177), DocumentLine::QrModules, withByte(moduleMatrix(177), 0, '2'))),
        refuse("large matrix with a bad last module",
               withLine(codeLines(177), DocumentLine::QrModules, withByte(moduleMatrix(177), 177 * 177 - 1, '\r'))),
        refuse("empty expiry", withLine(code21, DocumentLine::ExpiresAt, "")),
        refuse("zero expiry", withLine(code21, DocumentLine::ExpiresAt, "0")),
        refuse("expiry of 15 zeros", withLine(code21, DocumentLine::ExpiresAt, "000000000000000")),
        refuse("expiry of 16 digits", withLine(code21, DocumentLine::ExpiresAt, "1000000000000000")),
        refuse("expiry with a plus sign", withLine(code21, DocumentLine::ExpiresAt, "+1767225600000")),
        refuse("negative expiry", withLine(code21, DocumentLine::ExpiresAt, "-1767225600000")),
        refuse("expiry with a trailing blank", withLine(code21, DocumentLine::ExpiresAt, "1767225600000 ")),
        refuse("code of 5 digits", withLine(code21, DocumentLine::Code, "48291")),
        refuse("code of 7 digits", withLine(code21, DocumentLine::Code, "4829150")),
        refuse("code with a letter", withLine(code21, DocumentLine::Code, "48a915")),
        refuse("empty code", withLine(code21, DocumentLine::Code, "")),
    };

    // These seven lines may be empty even in a document that carries a code. The line's number
    // goes into the name to tell the rows apart.
    for (DocumentLine line : {DocumentLine::DeviceName, DocumentLine::ZorvaState, DocumentLine::ZorvaDetail, DocumentLine::Notice,
                              DocumentLine::Projects, DocumentLine::UpdateVersion, DocumentLine::UpdateUrl})
        cases.push_back(accept("empty line " + std::to_string(static_cast<int>(line)), withLine(code21, line, ""), 21, kExpiry));

    // Five statuses with five pairing texts give 25 accepted rows. "Code" and "code " are there
    // because a near match must not switch on the checks for a code document.
    for (const char *status : {"idle", "connecting", "online", "offline", "error"}) {
        for (const char *pairing : {"paired", "", "Code", "code ", "none"}) {
            DocumentLines lines = withLine(idle, DocumentLine::Status, status);
            lines = withLine(lines, DocumentLine::Pairing, pairing);
            // From here on, four lines get text that a code document could not carry. Without a
            // code pairing it must not cause a refusal: the fields show it unchanged, while qrSize
            // and expiresAt stay 0.
            lines = withLine(lines, DocumentLine::ExpiresAt, "soon");
            lines = withLine(lines, DocumentLine::Code, "abc");
            lines = withLine(lines, DocumentLine::QrSize, "999x");
            lines = withLine(lines, DocumentLine::QrModules, "not a matrix");
            cases.push_back(accept(std::string("pairing '") + pairing + "' while " + status, lines));
        }
        // A code is accepted only while online, so the same document is refused under the other
        // four statuses.
        if (std::string_view(status) != "online")
            cases.push_back(refuse(std::string("code while ") + status, withLine(code21, DocumentLine::Status, status)));
    }
    return cases;
}

TEST(DesktopParse, DocumentTable)
{
    for (const DocumentCase &testCase : documentCases()) {
        SCOPED_TRACE(testCase.name);
        // The buffer is the size the reply handler uses, so a document that
        // ends early is followed by whatever the caller's buffer holds.
        auto buffer = std::make_unique<DesktopBuffer>();
        // Line feeds behind the terminator would give a parser that runs past the NUL further
        // lines to count, so a document that is too short could seem complete.
        buffer->fill('\n');
        // Strictly less, to leave one byte for the terminator.
        ASSERT_LT(testCase.document.size(), buffer->size());
        std::copy(testCase.document.begin(), testCase.document.end(), buffer->begin());
        (*buffer)[testCase.document.size()] = '\0';

        DesktopState state;
        // Neither value is a valid result, so a document without a code passes only if the parser
        // itself writes the zeros.
        state.qrSize = -1;
        state.expiresAt = -1;
        // A wrong verdict ends the whole test here, and later rows do not run; the trace names the
        // row.
        ASSERT_EQ(desktopParse(buffer->data(), state), testCase.accepted);
        if (!testCase.accepted)
            continue;

        EXPECT_EQ(state.qrSize, testCase.qrSize);
        EXPECT_EQ(state.expiresAt, testCase.expiresAt);
        // The order must be that of the lines in the document, because one index serves for the
        // expected text and for the expected address.
        const std::string_view fields[] = {
            state.format,        state.status,    state.deviceName, state.zorvaState, state.zorvaDetail,
            state.notice,        state.projects,  state.pairing,    state.expiresAtText, state.code,
            state.qrSizeText,    state.qrModules, state.updateVersion, state.updateURL, state.relayProvider,
        };
        // Walks through the buffer along with the fields. After a field of 4 bytes such as "Mac\r"
        // the next must start 5 bytes further on, the extra one being the NUL. This also shows
        // that no text was moved or copied.
        const char *expectedStart = buffer->data();
        for (std::size_t line = 0; line < std::size(fields); ++line) {
            SCOPED_TRACE(line + 1);
            EXPECT_EQ(fields[line], testCase.lines[line]);
            // Fields are views into the caller's buffer, each ended by the
            // NUL written over its line feed.
            EXPECT_EQ(fields[line].data(), expectedStart);
            // Reads one byte past the view, which still lies inside the buffer.
            EXPECT_EQ(fields[line].data()[fields[line].size()], '\0');
            expectedStart += fields[line].size() + 1;
        }
    }
}

} // namespace
