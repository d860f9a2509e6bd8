#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Whether check comes to hold within limit: asked every tenth of a second, and once more
// as the time runs out.
inline bool eventually(const std::function<bool()> &check,
                       std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return check();
}
