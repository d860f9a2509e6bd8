#pragma once

// What a bootout found and did in one engine. A bootout fails when the engine
// held the job and still does; then nothing was changed.
enum class BootoutOutcome {
    NotLoaded,  // the engine did not hold the job
    Stopped,    // it held it, and the job is stopped and unloaded
};
