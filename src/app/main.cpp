#include "command_line.h"
#include "windowed_mode.h"

#include <sys/stat.h>

int main(int argc, char *argv[])
{
    // Before anything is created: the agent file and the LaunchAgents and log
    // directories must be the user's alone, in either mode.
    ::umask(077);
    if (const std::optional<CommandLineMode> mode = commandLineMode(argc, argv))
        return runCommandLineMode(*mode);
    return runWindowedMode(argc, argv);
}
