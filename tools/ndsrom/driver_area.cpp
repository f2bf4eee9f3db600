// driver_area.cpp: finding and checking the card-driver area (driver_area.h).
#include "tools/ndsrom/driver_area.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr u8 SIGNATURE[12] = {0xED, 0xA5, 0x8D, 0xBF, 0x20, 0x43, 0x68, 0x69, 0x73, 0x68, 0x6D, 0x00};
constexpr size_t ROOM_LOG2 = 0x0F;

std::string hex(u64 v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

std::string kilobytes(u64 bytes) {
    return bytes >= 1024 ? std::to_string(bytes / 1024) + " KB" : std::to_string(bytes) + " bytes";
}

// Every offset where the signature starts, at any byte: a loader that
// searches byte by byte would stop at an unaligned one too.
std::vector<size_t> signatures(const std::vector<u8>& bin) {
    std::vector<size_t> found;
    auto at = bin.begin();
    for (;;) {
        at = std::search(at, bin.end(), std::begin(SIGNATURE), std::end(SIGNATURE));
        if (at == bin.end()) return found;
        found.push_back(size_t(at - bin.begin()));
        ++at;
    }
}
}

bool check_driver_area(const std::vector<u8>& arm9, std::string& error) {
    const std::vector<size_t> found = signatures(arm9);
    if (found.empty()) return true;
    if (found.size() > 1) {
        error = "ARM9 binary holds " + std::to_string(found.size()) + " card-driver signatures (at " + hex(found[0]) + " and " +
                hex(found[1]) + "), but a loader patches only the first";
        return false;
    }
    const size_t at = found[0];
    const std::string area = "ARM9 card-driver area at " + hex(at);
    if (at % 4) {
        error = area + " is not on a 4-byte boundary";
        return false;
    }
    if (at + ROOM_LOG2 >= arm9.size()) {
        error = area + " is cut off by the end of the binary";
        return false;
    }
    const u32 log2 = arm9[at + ROOM_LOG2];
    if (log2 < DRIVER_AREA_MIN_LOG2) {
        error = area + " reserves " + kilobytes(u64(1) << log2) + " (log2 " + std::to_string(log2) + "), under " +
                kilobytes(u64(1) << DRIVER_AREA_MIN_LOG2);
        return false;
    }
    if (log2 >= 32 || at + (u64(1) << log2) > arm9.size()) {
        error = area + " reserves 2^" + std::to_string(log2) + " bytes, past the end of the binary at " + hex(arm9.size());
        return false;
    }
    return true;
}
