#include "platform/pc/machine/trace.h"

#include <cerrno>

void Trace::open_stream(std::FILE* stream) {
    close();
    file_ = stream;
    failed_ = false;
    error_ = 0;
    used_ = 0;
    if (file_ && on_change) on_change(true);
}

void Trace::fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
}

void Trace::flush() {
    if (used_ && !failed_ && std::fwrite(buffer_, 1, used_, file_) != used_) fail();
    used_ = 0;
}

bool Trace::close() {
    if (!file_) return !failed_;
    flush();
    if (!failed_ && std::fflush(file_) != 0) fail();
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    if (on_change) on_change(false);
    return !failed_;
}

void Trace::put(u32 addr, u32 value, int digits) {
    if (!file_) return;
    if (used_ > sizeof buffer_ - 32) flush();
    static const char hex[] = "0123456789ABCDEF";
    char* p = buffer_ + used_;
    for (int i = 7; i >= 0; i--) *p++ = hex[(addr >> (4 * i)) & 15];
    *p++ = ' ';
    for (int i = digits - 1; i >= 0; i--) *p++ = hex[(value >> (4 * i)) & 15];
    *p++ = '\n';
    used_ = u32(p - buffer_);
}
