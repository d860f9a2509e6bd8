#pragma once

// What a bootout found and did in one engine.
enum class BootoutOutcome {
    NotLoaded,   // the engine did not hold the job
    Stopped,     // it held it, and the job is stopped and unloaded
    DidNotStop,  // it held it and still does; nothing was changed
};
