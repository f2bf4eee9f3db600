// syscalls.cpp: the hooks the C library calls underneath its stdio and malloc.
//
// The heap grows from the end of the program's memory up to the end of the
// usable main RAM. Standard output and error go to the text console. Files are
// on the memory card once fatInitDefault has mounted it: written whole into its
// root directory, as the FAT writer allows (create or replace, write, close,
// rename, remove); descriptor 3 + n is the writer's file n.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/fat/fat.h"
#include "platform/nds/card.h"
#include "platform/types.h"

namespace {
constexpr int FIRST_FILE = 3;

// The C library's convention: -1 with errno set.
int result(int value) {
    if (value >= 0) return value;
    errno = -value;
    return -1;
}

bool is_file(int fd) { return fd >= FIRST_FILE && fd < FIRST_FILE + FAT_MAX_FILES; }
}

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
    if (is_file(fd) && length >= 0) return result(fat_write(fd - FIRST_FILE, data, u32(length)));
    errno = EBADF;
    return -1;
}

// Only new files (or replacements) can be opened: the writer cannot read.
int _open(const char* name, int flags, ...) {
    if (!card_mounted()) return result(-ENODEV);
    if ((flags & O_ACCMODE) != O_WRONLY || !(flags & O_CREAT) || (flags & O_APPEND)) return result(-EACCES);
    const int handle = fat_create(name);
    return handle < 0 ? result(handle) : FIRST_FILE + handle;
}

int _close(int fd) {
    if (is_file(fd)) return result(fat_close(fd - FIRST_FILE));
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
    if (fd >= 0 && fd < FIRST_FILE) {
        st->st_mode = S_IFCHR;
        return 0;
    }
    if (is_file(fd)) {
        st->st_mode = S_IFREG;
        st->st_blksize = 512;
        return 0;
    }
    errno = EBADF;
    return -1;
}

int _isatty(int fd) { return fd >= 0 && fd <= 2; }

int _link(const char*, const char*) { return result(-ENOSYS); }

int _unlink(const char* name) { return result(card_mounted() ? fat_remove(name) : -ENODEV); }

// The C library would rename by link and unlink; the writer replaces the
// target's directory entry in place instead.
int rename(const char* from, const char* to) { return result(card_mounted() ? fat_rename(from, to) : -ENODEV); }

int _getpid() { return 1; }

int _kill(int, int) {
    errno = EINVAL;
    return -1;
}

[[noreturn]] void _exit(int) {
    for (;;) asm volatile("swi 0x060000");   // Halt
}
}
