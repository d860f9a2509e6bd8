#pragma once

#include <string>
#include <vector>

// The desktop state documents of the tests, the benchmarks and the fuzz seeds
// are written as their fifteen lines and joined here, so each case states
// only the line it changes, by the line's name.
using DocumentLines = std::vector<std::string>;

// The lines of a document, in order, numbered from 1.
enum class DocumentLine {
    Format = 1,
    Status,
    DeviceName,
    ZorvaState,
    ZorvaDetail,
    Notice,
    Projects,
    Pairing,
    ExpiresAt,
    Code,
    QrSize,
    QrModules,
    UpdateVersion,
    UpdateUrl,
    RelayProvider,
};

inline constexpr const char *kTestExpiry = "1767225600000";
inline constexpr const char *kTestCode = "482915";

// A valid document without a pairing code.
DocumentLines idleLines();

// A valid document from an online service offering a code whose matrix has
// the given side and the modules of moduleMatrix(side).
DocumentLines codeLines(int side);

// side × side bytes of "0" and "1" in an irregular pattern.
std::string moduleMatrix(int side);

// lines with that line replaced by text.
DocumentLines withLine(DocumentLines lines, DocumentLine line, std::string text);

// The lines, each ended by a line feed.
std::string joinLines(const DocumentLines &lines);
