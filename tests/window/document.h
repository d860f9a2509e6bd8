#pragma once

#include "desktop_state.h"

#include <cstdint>
#include <string>

// The texts of one desktop state; state() views them, so a Document must
// outlive the record it hands out.
struct Document {
    std::string status = "idle";
    std::string deviceName = "书房的电脑";
    std::string zorvaState = "ready";
    std::string zorvaDetail = "Zorva 2.4 · 正在运行";
    std::string notice;
    std::string projects;
    std::string pairing;
    std::string code;
    std::string qrModules;
    std::string updateVersion;
    std::string updateURL;
    std::string relayProvider = "marrowfin";
    int qrSize = 0;
    int64_t expiresAt = 0;

    // Offers the code 428913 with an irregular side × side matrix.
    Document &withCode(int side, int64_t expiry, int seed = 0);

    DesktopState state() const;
};

// A side × side matrix shaped like a real QR code (finder patterns, timing)
// with data bits that vary with seed.
std::string qrPattern(int side, int seed);
