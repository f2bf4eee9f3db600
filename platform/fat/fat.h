// fat.h: a small FAT16/FAT32 writer over a 512-byte sector device.
//
// It writes whole files into the root directory of one mounted volume: create
// (or replace), write in order, close, rename, remove. Nothing is read back; a
// file is committed only by fat_close, so a write that fails part-way (a full
// volume, a device error) leaves any older file of that name whole and the
// volume consistent.
//
// Volumes: FAT16 or FAT32 with 512-byte sectors, bare (the boot sector in
// sector 0) or in the first partition of an MBR. The boot sector is checked
// before anything is written; FAT12, a damaged boot sector or an unusual layout
// is refused with -EINVAL.
//
// Names: 8.3 without a path ("shot.bmp"), stored upper-cased. Letters, digits
// and ! # $ % & ' ( ) - @ ^ _ ` { } ~ are accepted; anything else is -EINVAL.
//
// Every entry point returns 0 (or a count, or a handle) on success and a
// negative errno on failure. No allocation, no exceptions: all state is static,
// so one volume is mounted at a time and FAT_MAX_FILES files may be open.
//
// Not implemented: reading files, subdirectories, long names of our own (a
// long name left by another system stays valid when its file is replaced, and
// is deleted with its file), clocks (every entry is stamped 2000-01-01 00:00).
#pragma once
#include "platform/types.h"

// Every buffer handed to the device starts on a FAT_BUFFER_ALIGN boundary and
// is a whole number of sectors, so whole cache lines: a device may fill or read
// it by DMA. A caller's data goes to the device straight only when it is so
// aligned and `reaches` (if set) accepts it; otherwise it is copied into the
// writer's own buffers first.
constexpr u32 FAT_BUFFER_ALIGN = 32;

struct SectorDevice {                                   // 512-byte sectors; true on success
    bool (*read)(u32 sector, u32 count, void* buffer);
    bool (*write)(u32 sector, u32 count, const void* buffer);
    bool (*reaches)(const void* buffer) = nullptr;      // whether it can take this caller's buffer
};

constexpr int FAT_MAX_FILES = 2;

int fat_mount(const SectorDevice* device);   // 0, -EIO, or -EINVAL for a layout it does not know
void fat_unmount();                          // abandons open files (their clusters are freed)

int fat_create(const char* name);            // a handle for a new file that replaces `name` on close
int fat_write(int handle, const void* data, u32 size);   // size, or -ENOSPC / -EIO (the file is then lost)
int fat_close(int handle);                   // commits the file: 0, or -errno with the volume unchanged
int fat_rename(const char* from, const char* to);        // replaces `to` if it exists (see fat.cpp)
int fat_remove(const char* name);
