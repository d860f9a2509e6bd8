/*
 * Picks the headless mode from the arguments and runs it, turning the result into an exit status:
 * 0 for success, 1 for a failure.
 */
#include "command_line.h"

#include "installer.h"

#include <cstdio>
#include <cstring>

std::optional<CommandLineMode> commandLineMode(int argc, char *argv[])
{
    // argc counts the program's name, so 2 means one argument; "--install" with anything after it
    // selects no mode.
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--install") == 0)
        return CommandLineMode::Install;
    if (std::strcmp(argv[1], "--uninstall") == 0)
        return CommandLineMode::Uninstall;
    return std::nullopt;
}

int runCommandLineMode(CommandLineMode mode)
{
    const Result<void> done = mode == CommandLineMode::Install ? installService() : removeService();
    if (done.has_value())
        return 0;
    std::fprintf(stderr, "%s\n", done.error().toUtf8().constData());
    return 1;
}
