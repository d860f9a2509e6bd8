#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop document rules written out a second time, as plainly as they
// can be: the body is copied, split on line feeds into strings, and every rule
// is one obvious test. The fuzz target judges the real intake and parser by
// it, so it shares nothing with them, not even their constants.
struct OracleDocument {
    std::vector<std::string> lines;
    int64_t qrSize = 0;
    int64_t expiresAt = 0;
};

// Whether the poll body intake takes the body.
bool oracleTakes(std::string_view body);

// The document the body holds, or nothing when the intake or the parser must
// refuse it.
std::optional<OracleDocument> oracleRead(std::string_view body);
