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
    DocumentLines lines = idleLines();
    lines[1] = "online";
    lines[7] = "code";
    lines[8] = kTestExpiry;
    lines[9] = kTestCode;
    lines[10] = std::to_string(side);
    lines[11] = moduleMatrix(side);
    return lines;
}

std::string moduleMatrix(int side)
{
    std::string modules;
    for (int index = 0; index < side * side; ++index)
        modules += (index * 7 + index / side) % 3 == 0 ? '1' : '0';
    return modules;
}

DocumentLines withLine(DocumentLines lines, int number, std::string text)
{
    lines.at(static_cast<std::size_t>(number - 1)) = std::move(text);
    return lines;
}

std::string joinLines(const DocumentLines &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    return text;
}
