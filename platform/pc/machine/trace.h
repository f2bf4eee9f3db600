// trace.h: a record of every write to the 3D engine's registers, one line
// each, in program order: "AAAAAAAA VVVVVVVV" for a 32-bit write and
// "AAAAAAAA VVVV" for a 16-bit one, upper-case hex.
#pragma once
#include <cstdio>
#include <functional>

#include "platform/types.h"

class Trace {
public:
    ~Trace() { close(); }
    void open_stream(std::FILE* stream);  // records into a stream, closed by close()
    bool close();                         // false when a write or the close failed
    bool active() const { return file_ != nullptr; }
    // After the first failed write nothing more is written; error() is its errno.
    bool failed() const { return failed_; }
    int error() const { return error_; }
    void write32(u32 addr, u32 value) { put(addr, value, 8); }
    void write16(u32 addr, u16 value) { put(addr, value, 4); }
    std::function<void(bool active)> on_change;   // called as recording starts and stops

private:
    void put(u32 addr, u32 value, int digits);
    void flush();
    void fail();
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
    u32 used_ = 0;
    char buffer_[1 << 16];
};

