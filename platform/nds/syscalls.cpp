// syscalls.cpp: the hooks the C library calls underneath its stdio and malloc.
//
// The heap grows from the end of the program's memory up to the end of the
// usable main RAM. Standard output and error go to the text console; files
// belong to the memory card.
#include <cerrno>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/types.h"

extern "C" {
extern char end[];         // first byte after .bss (linker script)
extern char __heap_end[];  // end of the usable main RAM

void* _sbrk(int increment) {
    static char* top = end;
    if (increment < 0 || increment > __heap_end - top) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    char* old = top;
    top += increment;
    return old;
}

int _write(int fd, const char* data, int length) {
    if (fd == 1 || fd == 2) {
        for (int i = 0; i < length; i++) console_putc(data[i]);
        return length;
    }
    errno = EBADF;
    return -1;
}

int _open(const char*, int, ...) {
    errno = ENODEV;
    return -1;
}

int _close(int) {
    errno = EBADF;
    return -1;
}

int _read(int, char*, int) {
    errno = EBADF;
    return -1;
}

int _lseek(int, int, int) {
    errno = ESPIPE;
    return -1;
}

int _fstat(int fd, struct stat* st) {
    if (fd < 0 || fd > 2) {
        errno = EBADF;
        return -1;
    }
    st->st_mode = S_IFCHR;
    return 0;
}

int _isatty(int fd) { return fd >= 0 && fd <= 2; }

int _link(const char*, const char*) {
    errno = ENODEV;
    return -1;
}

int _unlink(const char*) {
    errno = ENODEV;
    return -1;
}

int _getpid() { return 1; }

int _kill(int, int) {
    errno = EINVAL;
    return -1;
}

[[noreturn]] void _exit(int) {
    for (;;) asm volatile("swi 0x060000");   // Halt
}
}
