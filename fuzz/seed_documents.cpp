// Writes the fuzz run's seed documents into the folder given as the only
// argument: valid documents of every kind, numbers as long as they may be,
// and near misses one rule away.
#include "document_builder.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Joined with line feeds, the lines then end in CR LF. The CR counts as text of its line, so the
// format line no longer matches.
DocumentLines endedByCarriageReturns(DocumentLines lines)
{
    for (std::string &line : lines)
        line += '\r';
    return lines;
}

// Pairing is "paired" and not "code", so the rules for the code and matrix do not apply.
DocumentLines pairedWithUpdate()
{
    DocumentLines lines = withLine(withLine(idleLines(), DocumentLine::Status, "online"), DocumentLine::Pairing, "paired");
    lines = withLine(withLine(std::move(lines), DocumentLine::UpdateVersion, "1.4.0"), DocumentLine::UpdateUrl, "https://zorva.dev/get");
    return withLine(std::move(lines), DocumentLine::RelayProvider, "thirdparty");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Each near miss breaks a rule of an otherwise valid document: a code needs the status
    // "online". The longest numbers are valid: fifteen digits of expiry, and "021", which still
    // fits the matrix of side 21.
    const struct {
        const char *name;
        DocumentLines lines;
    } seeds[] = {
        {"idle-no-code", idleLines()},
        {"online-code-21", codeLines(21)},
        {"online-code-177", codeLines(177)},
        {"paired-thirdparty-update", pairedWithUpdate()},
        {"near-miss-code-while-connecting", withLine(codeLines(21), DocumentLine::Status, "connecting")},
        {"near-miss-crlf", endedByCarriageReturns(idleLines())},
        {"longest-numbers", withLine(withLine(codeLines(21), DocumentLine::ExpiresAt, "999999999999999"), DocumentLine::QrSize, "021")},
    };
    for (const auto &seed : seeds) {
        // Binary mode keeps the line feeds as they are; an older seed of the same name is
        // replaced.
        std::ofstream file(std::string(argv[1]) + "/" + seed.name, std::ios::binary | std::ios::trunc);
        file << joinLines(seed.lines);
        // Flushing brings out write errors while they can still be reported, and a file that did
        // not open fails here too. Seeds already written stay.
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write the seed %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
