#pragma once

// The desktop program: application object, window and event loop. Returns
// the process exit status when the event loop ends.
int runWindowedMode(int argc, char *argv[]);
