#pragma once

#include <string>
#include <vector>

// The desktop state documents of the tests, the benchmarks and the fuzz seeds
// are written as their fifteen lines and joined here, so each case states
// only the line it changes.
using DocumentLines = std::vector<std::string>;

inline constexpr const char *kTestExpiry = "1767225600000";
inline constexpr const char *kTestCode = "482915";

// A valid document without a pairing code.
DocumentLines idleLines();

// A valid document from an online service offering a code whose matrix has
// the given side and the modules of moduleMatrix(side).
DocumentLines codeLines(int side);

// side × side bytes of "0" and "1" in an irregular pattern.
std::string moduleMatrix(int side);

// lines with line `number` (counted from 1) replaced by text.
DocumentLines withLine(DocumentLines lines, int number, std::string text);

// The lines, each ended by a line feed.
std::string joinLines(const DocumentLines &lines);
