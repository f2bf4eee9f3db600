// fat.cpp: files on the mounted volume: create, write, close, rename, remove.
//
// A file's data goes into newly allocated clusters and its chain into the FAT
// as it is written; nothing in the directory changes until fat_close. There the
// chain reaches every FAT copy first, then one sector write switches the
// directory entry (an existing entry of that name is pointed at the new chain,
// otherwise a free entry is filled), and only then are the old clusters freed.
// A file whose write failed, or whose close fails before that switch, has its
// clusters freed again: the old file of that name stays whole.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/fat/fat_internal.h"

namespace {
struct File {
    bool open;
    int error;        // the first failure; the file is then only abandoned
    u8 name[11];
    u32 first, last;  // its chain so far
    u32 size;         // bytes accepted, the buffered ones included
    u32 fill;         // bytes in buffer
    alignas(FAT_BUFFER_ALIGN) u8 buffer[SECTOR];
};
File files[FAT_MAX_FILES];

bool device_takes(const u8* p) {
    const SectorDevice* device = fat_volume.device;
    return reinterpret_cast<std::uintptr_t>(p) % FAT_BUFFER_ALIGN == 0 && (!device->reaches || device->reaches(p));
}

File* file_at(int handle) {
    if (!fat_mounted || handle < 0 || handle >= FAT_MAX_FILES || !files[handle].open) return nullptr;
    return &files[handle];
}

// The sector holding the file's sector `index`; a cluster is added to the
// chain at each cluster boundary (writes come in order).
int file_sector(File* f, u32 index, u32* sector) {
    const u32 per_cluster = fat_volume.sectors_per_cluster;
    if (index % per_cluster == 0) {
        u32 c;
        if (int e = fat_cluster_allocate(f->last, &c)) return e;
        if (f->first == 0) f->first = c;
        f->last = c;
    }
    *sector = fat_cluster_sector(f->last) + index % per_cluster;
    return 0;
}

// Writes the buffered sector, its unused tail zeroed.
int file_flush(File* f) {
    if (f->fill == 0) return 0;
    std::memset(f->buffer + f->fill, 0, SECTOR - f->fill);
    u32 sector;
    if (int e = file_sector(f, (f->size - f->fill) / SECTOR, &sector)) return e;
    if (fat_device_write(sector, 1, f->buffer)) return -EIO;
    f->fill = 0;
    return 0;
}

// Closes the file without a trace: its clusters are freed.
int file_abandon(File* f) {
    f->open = false;
    const int e = fat_chain_free(f->first);
    const int s = fat_volume_sync();
    return e ? e : s;
}

// The one directory write that makes the file visible under its name;
// *old is the chain it replaces (0 for none).
int file_commit(File* f, u32* old) {
    FatLookup lookup;
    if (int e = fat_dir_find(f->name, &lookup)) return e;
    if (lookup.found) {
        if (lookup.attributes & ATTR_DIRECTORY) return -EISDIR;
        if (lookup.attributes & ATTR_READ_ONLY) return -EACCES;
        if (fat_device_read(lookup.entry.sector, 1, fat_sector)) return -EIO;
        fat_entry_point_at(fat_entry_in(fat_sector, lookup.entry), f->first, f->size);
        if (fat_device_write(lookup.entry.sector, 1, fat_sector)) return -EIO;
        *old = lookup.first_cluster;
        return 0;
    }
    FatSlot slot = lookup.free;
    if (!lookup.has_free)
        if (int e = fat_dir_extend(&slot)) return e;
    if (fat_device_read(slot.sector, 1, fat_sector)) return -EIO;
    fat_entry_fill(fat_entry_in(fat_sector, slot), f->name, f->first, f->size);
    if (fat_device_write(slot.sector, 1, fat_sector)) return -EIO;
    *old = 0;
    return 0;
}

// The entry called `name`: -ENOENT when there is none, -EISDIR for a directory.
int find_file(const char* name, u8 short_name[11], FatLookup* lookup) {
    if (!fat_mounted) return -ENODEV;
    if (!name || !fat_name_to_83(name, short_name)) return -EINVAL;
    if (int e = fat_dir_find(short_name, lookup)) return e;
    if (!lookup->found) return -ENOENT;
    return lookup->attributes & ATTR_DIRECTORY ? -EISDIR : 0;
}

int write_entry_bytes(const FatSlot& slot, const u8* name, u32 length) {
    if (fat_device_read(slot.sector, 1, fat_sector)) return -EIO;
    std::memcpy(fat_entry_in(fat_sector, slot), name, length);
    return fat_device_write(slot.sector, 1, fat_sector);
}

const u8 DELETED = 0xE5;
}

int fat_mount(const SectorDevice* device) {
    fat_unmount();
    if (!device || !device->read || !device->write) return -EINVAL;
    if (int e = fat_volume_mount(device)) return e;
    fat_mounted = true;
    return 0;
}

void fat_unmount() {
    if (!fat_mounted) return;
    for (File& f : files)
        if (f.open) file_abandon(&f);
    fat_volume_sync();   // a FAT sector or FSInfo whose write failed earlier gets another try
    fat_mounted = false;
}

int fat_create(const char* name) {
    u8 short_name[11];
    FatLookup lookup;
    const int e = find_file(name, short_name, &lookup);
    if (e != 0 && e != -ENOENT) return e;
    if (lookup.found && (lookup.attributes & ATTR_READ_ONLY)) return -EACCES;
    if (!lookup.found && !lookup.has_free && !fat_volume.fat32) return -ENOSPC;   // FAT16's root is full
    for (int handle = 0; handle < FAT_MAX_FILES; handle++) {
        File& f = files[handle];
        if (f.open) continue;
        f = File{};
        f.open = true;
        std::memcpy(f.name, short_name, 11);
        return handle;
    }
    return -EMFILE;
}

int fat_write(int handle, const void* data, u32 size) {
    File* f = file_at(handle);
    if (!f) return -EBADF;
    if (f->error) return f->error;
    if (size > 0x7FFFFFFF) return -EINVAL;
    if (size > 0xFFFFFFFF - f->size) return f->error = -EFBIG;   // beyond what an entry can hold
    const u8* p = static_cast<const u8*>(data);
    u32 left = size;
    while (left > 0) {
        int e = 0;
        if (f->fill == 0 && left >= SECTOR && device_takes(p)) {
            // Whole sectors go straight from the caller's buffer, up to the cluster's end.
            const u32 index = f->size / SECTOR, per_cluster = fat_volume.sectors_per_cluster;
            const u32 count = left / SECTOR < per_cluster - index % per_cluster ? left / SECTOR
                                                                               : per_cluster - index % per_cluster;
            u32 sector;
            e = file_sector(f, index, &sector);
            if (!e) e = fat_device_write(sector, count, p);
            if (!e) {
                f->size += count * SECTOR;
                p += count * SECTOR;
                left -= count * SECTOR;
            }
        } else {
            const u32 n = left < SECTOR - f->fill ? left : SECTOR - f->fill;
            std::memcpy(f->buffer + f->fill, p, n);
            f->fill += n;
            f->size += n;
            p += n;
            left -= n;
            if (f->fill == SECTOR) e = file_flush(f);
        }
        if (e) return f->error = e;
    }
    return int(size);
}

int fat_close(int handle) {
    File* f = file_at(handle);
    if (!f) return -EBADF;
    int e = f->error;
    if (!e) e = file_flush(f);
    if (!e) e = fat_flush();   // the whole chain on disk before the entry points at it
    u32 old = 0;
    if (!e) e = file_commit(f, &old);
    if (e) {
        file_abandon(f);
        return e;
    }
    f->open = false;
    e = fat_chain_free(old);
    const int s = fat_volume_sync();
    return e ? e : s;
}

int fat_remove(const char* name) {
    u8 short_name[11];
    FatLookup lookup;
    if (int e = find_file(name, short_name, &lookup)) return e;
    if (lookup.attributes & ATTR_READ_ONLY) return -EACCES;
    if (int e = fat_dir_delete_long(lookup)) return e;
    if (int e = write_entry_bytes(lookup.entry, &DELETED, 1)) return e;
    const int e = fat_chain_free(lookup.first_cluster);
    const int s = fat_volume_sync();
    return e ? e : s;
}

// The entry `from` takes the name `to`, and an entry already called `to` is
// deleted: in the same sector write when both share a sector, otherwise just
// after (two entries of one name for a moment, but no data lost).
int fat_rename(const char* from, const char* to) {
    u8 from_name[11], to_name[11];
    FatLookup source, target;
    if (int e = find_file(from, from_name, &source)) return e;
    const int t = find_file(to, to_name, &target);
    if (t != 0 && t != -ENOENT) return t;
    if (std::memcmp(from_name, to_name, 11) == 0) return 0;
    if (target.found && (target.attributes & ATTR_READ_ONLY)) return -EACCES;

    if (int e = fat_dir_delete_long(source)) return e;
    if (target.found)
        if (int e = fat_dir_delete_long(target)) return e;
    const bool same_sector = target.found && target.entry.sector == source.entry.sector;
    if (fat_device_read(source.entry.sector, 1, fat_sector)) return -EIO;
    std::memcpy(fat_entry_in(fat_sector, source.entry), to_name, 11);
    if (same_sector) fat_entry_in(fat_sector, target.entry)[0] = DELETED;
    if (fat_device_write(source.entry.sector, 1, fat_sector)) return -EIO;
    if (!target.found) return 0;
    if (!same_sector && write_entry_bytes(target.entry, &DELETED, 1)) {
        write_entry_bytes(source.entry, from_name, 11);   // back to the old name
        return -EIO;
    }
    const int e = fat_chain_free(target.first_cluster);
    const int s = fat_volume_sync();
    return e ? e : s;
}
