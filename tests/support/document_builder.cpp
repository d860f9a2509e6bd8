/*
 * Builds each document from the complete idle one by replacing single lines. withLine takes and
 * returns the lines by value, so calls chain and the caller's own list stays unchanged.
 */
#include "document_builder.h"

DocumentLines idleLines()
{
    return {
        "zorva-connector-desktop/2",
        "idle",
        "工作室的 Mac",
        "ready",
        "Zorva 3.2 · /Applications/Zorva.app",
        "",
        "4",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "marrowfin",
    };
}

DocumentLines codeLines(int side)
{
    DocumentLines lines = withLine(idleLines(), DocumentLine::Status, "online");
    lines = withLine(std::move(lines), DocumentLine::Pairing, "code");
    lines = withLine(std::move(lines), DocumentLine::ExpiresAt, kTestExpiry);
    lines = withLine(std::move(lines), DocumentLine::Code, kTestCode);
    lines = withLine(std::move(lines), DocumentLine::QrSize, std::to_string(side));
    return withLine(std::move(lines), DocumentLine::QrModules, moduleMatrix(side));
}

std::string moduleMatrix(int side)
{
    std::string modules;
    // Adding the row number shifts the pattern: with side 21, index 0 gives 0 % 3 = 0, a '1',
    // while index 21 gives (147 + 1) % 3 = 1, a '0'.
    for (int index = 0; index < side * side; ++index)
        modules += (index * 7 + index / side) % 3 == 0 ? '1' : '0';
    return modules;
}

DocumentLines withLine(DocumentLines lines, DocumentLine line, std::string text)
{
    // The enum counts from 1, so Format lands at index 0.
    lines.at(static_cast<std::size_t>(line) - 1) = std::move(text);
    return lines;
}

std::string joinLines(const DocumentLines &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    return text;
}
