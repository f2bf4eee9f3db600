// fat_volume.cpp: mounting a volume, the FAT and its cluster chains.
//
// The boot sector is checked field by field before the volume is used; the
// cluster count alone decides FAT16 against FAT32, and the boot sector's form
// must agree with it. One FAT sector is cached; a changed one is written into
// every copy of the FAT before another is read and before any directory entry
// that depends on it. On FAT32 the FSInfo sector's free count is kept by
// counting what is allocated and freed (a count the volume marks unknown stays
// unknown), and its hint points past the last cluster allocated. A FAT32
// volume without a valid FSInfo sector (its field 0 or 0xFFFF, past the
// reserved sectors, or a sector without the three signatures) is legal: it is
// mounted with the free count unknown and no FSInfo is ever written. The
// writer itself never needs the count: allocation searches the FAT, and a
// volume with no free cluster left is found full there. A chain
// already cut loose from its entry whose freeing fails part-way is finished at
// the next sync, so a passing device error leaves no lost clusters.
//
// The volume's very last sector is never given out: a cluster ending there is
// left free, since one emulator's card silently drops writes to it.
#include <cerrno>
#include <cstring>

#include "platform/fat/fat_internal.h"

bool fat_mounted = false;
FatVolumeState fat_volume;
alignas(FAT_BUFFER_ALIGN) u8 fat_sector[SECTOR];

namespace {
alignas(FAT_BUFFER_ALIGN) u8 fat_cache[SECTOR];
u32 fat_cached = UNKNOWN;   // the cached sector's index within one FAT
bool fat_dirty = false;
bool fsinfo_dirty = false;   // the free count or the hint changed since FSInfo was written
u32 pending_free = 0;        // an unreferenced chain whose freeing a device error cut short

constexpr u32 FAT16_END = 0xFFFF, FAT32_END = 0x0FFFFFFF, FAT32_MASK = 0x0FFFFFFF;
constexpr u32 FAT16_MIN_CLUSTERS = 4085, FAT32_MIN_CLUSTERS = 65525, FAT32_MAX_CLUSTERS = 0x0FFFFFF5;

bool power_of_two(u32 v) { return v != 0 && (v & (v - 1)) == 0; }

// A FAT boot sector at absolute sector `first`, of at most `limit` sectors
// (0: no limit), read into the volume; -EINVAL unless every field makes sense.
int parse_boot(const u8* b, u32 first, u32 limit, FatVolumeState* v) {
    if (fat_le16(b + 510) != 0xAA55) return -EINVAL;
    if (!((b[0] == 0xEB && b[2] == 0x90) || b[0] == 0xE9)) return -EINVAL;   // the jump to the boot code
    if (fat_le16(b + 11) != SECTOR) return -EINVAL;
    const u32 per_cluster = b[13], reserved = fat_le16(b + 14), fats = b[16], root_entries = fat_le16(b + 17);
    const u32 total16 = fat_le16(b + 19), total32 = fat_le32(b + 32), media = b[21];
    const u32 fat16_size = fat_le16(b + 22), fat_size = fat16_size ? fat16_size : fat_le32(b + 36);
    const u32 total = total16 ? total16 : total32;
    if (!power_of_two(per_cluster) || per_cluster > 128 || reserved == 0 || fats < 1 || fats > 2) return -EINVAL;
    if (total == 0 || (total16 && total32 && total16 != total32)) return -EINVAL;
    if ((limit && total > limit) || u64(first) + total > 0x100000000ull) return -EINVAL;
    if (media != 0xF0 && media < 0xF8) return -EINVAL;
    if (fat_size == 0 || root_entries % 16 != 0) return -EINVAL;

    const u32 root_sectors = root_entries * 32 / SECTOR;
    const u64 meta = u64(reserved) + u64(fats) * fat_size + root_sectors;
    if (meta >= total) return -EINVAL;
    const u32 clusters = u32((total - meta) / per_cluster);
    if (clusters < FAT16_MIN_CLUSTERS) return -EINVAL;   // FAT12
    const bool fat32 = clusters >= FAT32_MIN_CLUSTERS;
    if (fat32) {
        const u32 root = fat_le32(b + 44), fsinfo = fat_le16(b + 48);
        if (fat16_size != 0 || root_entries != 0 || total16 != 0 || clusters > FAT32_MAX_CLUSTERS) return -EINVAL;
        if (fat_le16(b + 42) != 0) return -EINVAL;         // FAT32 version 0.0
        if (fat_le16(b + 40) & 0x80) return -EINVAL;       // a single active FAT, not mirrored
        if (root < 2 || root > clusters + 1) return -EINVAL;
        if (u64(fat_size) * (SECTOR / 4) < u64(clusters) + 2) return -EINVAL;
        v->root_cluster = root;
        v->fsinfo = fsinfo != 0 && fsinfo < reserved ? first + fsinfo : NO_FSINFO;
    } else {
        if (fat16_size == 0 || root_entries == 0) return -EINVAL;
        if (u64(fat_size) * (SECTOR / 2) < u64(clusters) + 2) return -EINVAL;
    }
    v->fat32 = fat32;
    v->sectors_per_cluster = per_cluster;
    v->fat_start = first + reserved;
    v->fat_size = fat_size;
    v->fat_count = fats;
    v->root_start = first + reserved + fats * fat_size;
    v->root_sectors = root_sectors;
    v->data_start = first + u32(meta);
    v->clusters = clusters;
    const bool ends_volume = u64(clusters) * per_cluster == total - meta;
    v->last_usable = ends_volume ? clusters : clusters + 1;
    return 0;
}

// The first partition of an MBR in b: its start and size, or -EINVAL.
int parse_mbr(const u8* b, u32* start, u32* size) {
    if (fat_le16(b + 510) != 0xAA55) return -EINVAL;
    for (int i = 0; i < 4; i++)
        if (b[446 + 16 * i] & 0x7F) return -EINVAL;   // a boot flag other than 0x00 / 0x80: not a table
    for (int i = 0; i < 4; i++) {
        const u8* e = b + 446 + 16 * i;
        const u8 type = e[4];
        if (type == 0) continue;
        const bool fat = type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E;
        *start = fat_le32(e + 8);
        *size = fat_le32(e + 12);
        return fat && *start != 0 && *size != 0 ? 0 : -EINVAL;
    }
    return -EINVAL;
}

// FSInfo's free count and hint, when the volume has a valid FSInfo sector;
// without one, v->fsinfo becomes NO_FSINFO and both stay unknown.
int read_fsinfo(FatVolumeState* v) {
    if (v->fsinfo == NO_FSINFO) return 0;
    if (fat_device_read(v->fsinfo, 1, fat_sector)) return -EIO;
    const u8* s = fat_sector;
    if (fat_le32(s) != 0x41615252 || fat_le32(s + 484) != 0x61417272 || fat_le32(s + 508) != 0xAA550000) {
        v->fsinfo = NO_FSINFO;
        return 0;
    }
    const u32 free = fat_le32(fat_sector + 488), hint = fat_le32(fat_sector + 492);
    v->free_count = free <= v->clusters ? free : UNKNOWN;
    v->next_free = hint;
    return 0;
}

int fat_load(u32 index) {
    if (index == fat_cached) return 0;
    if (int e = fat_flush()) return e;
    fat_cached = UNKNOWN;
    if (fat_device_read(fat_volume.fat_start + index, 1, fat_cache)) return -EIO;
    fat_cached = index;
    return 0;
}
}

int fat_device_read(u32 sector, u32 count, void* buffer) {
    return fat_volume.device->read(sector, count, buffer) ? 0 : -EIO;
}

int fat_device_write(u32 sector, u32 count, const void* buffer) {
    return fat_volume.device->write(sector, count, buffer) ? 0 : -EIO;
}

int fat_volume_mount(const SectorDevice* device) {
    FatVolumeState v{};
    v.device = device;
    fat_volume = v;   // for fat_device_read
    fat_cached = UNKNOWN;
    fat_dirty = fsinfo_dirty = false;
    pending_free = 0;
    if (fat_device_read(0, 1, fat_sector)) return -EIO;
    if (parse_boot(fat_sector, 0, 0, &v) != 0) {
        u32 start = 0, size = 0;
        if (int e = parse_mbr(fat_sector, &start, &size)) return e;
        if (fat_device_read(start, 1, fat_sector)) return -EIO;
        if (int e = parse_boot(fat_sector, start, size, &v)) return e;
    }
    v.free_count = UNKNOWN;
    v.next_free = UNKNOWN;
    if (v.fat32)
        if (int e = read_fsinfo(&v)) return e;
    if (v.next_free < 2 || v.next_free > v.last_usable) v.next_free = 2;
    fat_volume = v;
    return 0;
}

u32 fat_cluster_sector(u32 cluster) { return fat_volume.data_start + (cluster - 2) * fat_volume.sectors_per_cluster; }

bool fat_cluster_valid(u32 cluster) { return cluster >= 2 && cluster <= fat_volume.clusters + 1; }

bool fat_chain_end(u32 value) { return value >= (fat_volume.fat32 ? 0x0FFFFFF8u : 0xFFF8u); }

int fat_get(u32 cluster, u32* value) {
    const u32 offset = cluster * (fat_volume.fat32 ? 4 : 2);
    if (int e = fat_load(offset / SECTOR)) return e;
    const u8* p = fat_cache + offset % SECTOR;
    *value = fat_volume.fat32 ? fat_le32(p) & FAT32_MASK : fat_le16(p);
    return 0;
}

int fat_set(u32 cluster, u32 value) {
    const u32 offset = cluster * (fat_volume.fat32 ? 4 : 2);
    if (int e = fat_load(offset / SECTOR)) return e;
    u8* p = fat_cache + offset % SECTOR;
    if (fat_volume.fat32)
        fat_put32(p, (fat_le32(p) & ~FAT32_MASK) | (value & FAT32_MASK));   // the top four bits are reserved
    else
        fat_put16(p, value);
    fat_dirty = true;
    return 0;
}

int fat_flush() {
    if (!fat_dirty) return 0;
    for (u32 i = 0; i < fat_volume.fat_count; i++)
        if (fat_device_write(fat_volume.fat_start + i * fat_volume.fat_size + fat_cached, 1, fat_cache)) return -EIO;
    fat_dirty = false;
    return 0;
}

int fat_cluster_allocate(u32 previous, u32* cluster) {
    const u32 first = fat_volume.next_free, span = fat_volume.last_usable - 1;
    for (u32 i = 0; i < span; i++) {
        const u32 c = 2 + (first - 2 + i) % span;
        u32 value;
        if (int e = fat_get(c, &value)) return e;
        if (value != 0) continue;
        if (int e = fat_set(c, fat_volume.fat32 ? FAT32_END : FAT16_END)) return e;
        if (previous)
            if (int e = fat_set(previous, c)) return e;
        if (fat_volume.free_count != UNKNOWN && fat_volume.free_count > 0) fat_volume.free_count--;
        fat_volume.next_free = c < fat_volume.last_usable ? c + 1 : 2;
        fsinfo_dirty = true;
        *cluster = c;
        return 0;
    }
    return -ENOSPC;
}

int fat_chain_free(u32 first) {
    u32 c = first;
    for (u32 steps = 0; fat_cluster_valid(c) && steps <= fat_volume.clusters; steps++) {
        u32 next;
        int e = fat_get(c, &next);
        if (!e && next == 0) return -EIO;   // already free: the chain is damaged
        if (!e) e = fat_set(c, 0);
        if (e) {
            if (!pending_free) pending_free = c;   // the rest of the chain, freed at the next sync
            return e;
        }
        if (fat_volume.free_count != UNKNOWN && fat_volume.free_count < fat_volume.clusters) fat_volume.free_count++;
        fsinfo_dirty = true;
        if (fat_chain_end(next)) return 0;
        c = next;
    }
    return c == 0 ? 0 : -EIO;   // 0: the empty chain of an empty file
}

int fat_volume_sync() {
    if (pending_free) {
        const u32 rest = pending_free;
        pending_free = 0;
        if (int e = fat_chain_free(rest)) return e;
    }
    if (int e = fat_flush()) return e;
    if (!fat_volume.fat32 || fat_volume.fsinfo == NO_FSINFO || !fsinfo_dirty) return 0;
    if (fat_device_read(fat_volume.fsinfo, 1, fat_sector)) return -EIO;
    if (fat_volume.free_count != UNKNOWN) fat_put32(fat_sector + 488, fat_volume.free_count);
    fat_put32(fat_sector + 492, fat_volume.next_free);
    if (fat_device_write(fat_volume.fsinfo, 1, fat_sector)) return -EIO;
    fsinfo_dirty = false;
    return 0;
}
