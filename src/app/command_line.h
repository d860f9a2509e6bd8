#pragma once

#include <optional>

// The two headless modes of the executable: install or remove the launch
// agent, report a failure on standard error, and exit.
enum class CommandLineMode { Install, Uninstall };

// Exactly one argument, equal byte for byte to "--install" or "--uninstall";
// anything else is no command-line mode.
std::optional<CommandLineMode> commandLineMode(int argc, char *argv[]);

// Runs the installer or remover and returns the process exit status.
int runCommandLineMode(CommandLineMode mode);
