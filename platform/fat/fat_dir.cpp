// fat_dir.cpp: the root directory: 8.3 names, finding an entry and the first
// free one, filling an entry, growing FAT32's root by a cluster.
//
// Entry: name 0-10 | attributes 11 | case flags 12 | created 13-17 | accessed
// 18-19 | first cluster, high half 20-21 | written 22-25 | first cluster, low
// half 26-27 | size 28-31. A first byte 0xE5 marks a deleted entry, 0x00 the
// end of the directory. Long-name entries (attributes 0x0F) stand in front of
// their short entry and carry a checksum of its 11-byte name.
#include <cerrno>
#include <cstring>

#include "platform/fat/fat_internal.h"

namespace {
constexpr u32 DATE_2000_01_01 = (2000 - 1980) << 9 | 1 << 5 | 1;
constexpr u32 MAX_DIR_SECTORS = 65536 * 32 / SECTOR;   // a directory holds at most 65,536 entries

bool name_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

u8 long_name_checksum(const u8 name[11]) {
    u8 sum = 0;
    for (int i = 0; i < 11; i++) sum = u8(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

bool is_long_entry(const u8* e) { return (e[11] & 0x3F) == 0x0F; }

// The absolute sector of the root directory's sector `index`: 0, 1 past its
// end, or -EIO for a broken chain.
int dir_sector(u32 index, u32* sector) {
    const FatVolumeState& v = fat_volume;
    if (!v.fat32) {
        if (index >= v.root_sectors) return 1;
        *sector = v.root_start + index;
        return 0;
    }
    if (index >= MAX_DIR_SECTORS) return 1;
    u32 c = v.root_cluster;
    for (u32 k = index / v.sectors_per_cluster; k > 0; k--) {
        u32 next;
        if (int e = fat_get(c, &next)) return e;
        if (fat_chain_end(next)) return 1;
        if (!fat_cluster_valid(next)) return -EIO;
        c = next;
    }
    *sector = fat_cluster_sector(c) + index % v.sectors_per_cluster;
    return 0;
}
}

bool fat_name_to_83(const char* name, u8 out[11]) {
    std::memset(out, ' ', 11);
    u32 i = 0, n = 0;
    for (; name[i] && name[i] != '.'; i++) {
        if (n == 8 || !name_char(name[i])) return false;
        out[n++] = u8(upper(name[i]));
    }
    if (n == 0) return false;
    if (name[i] == '.') {
        u32 m = 0;
        for (i++; name[i]; i++) {
            if (m == 3 || !name_char(name[i])) return false;
            out[8 + m++] = u8(upper(name[i]));
        }
        if (m == 0) return false;
    }
    return true;
}

int fat_dir_find(const u8 name[11], FatLookup* out) {
    *out = FatLookup{};
    u32 sector = 0, long_first = 0, long_count = 0;
    u8 long_sum = 0;
    for (u32 n = 0;; n++) {
        if (n % 16 == 0) {
            const int r = dir_sector(n / 16, &sector);
            if (r != 0) return r < 0 ? r : 0;
            if (fat_device_read(sector, 1, fat_sector)) return -EIO;
        }
        const u8* e = fat_sector + (n % 16) * 32;
        if (e[0] == 0x00 || e[0] == 0xE5) {
            if (!out->has_free) out->free = {n, sector};
            out->has_free = true;
            if (e[0] == 0x00) return 0;   // the end: nothing follows
            long_count = 0;
            continue;
        }
        if (is_long_entry(e)) {
            if (long_count == 0 || e[13] != long_sum) {
                long_first = n;
                long_count = 0;
                long_sum = e[13];
            }
            long_count++;
            continue;
        }
        if (!(e[11] & 0x08) && std::memcmp(e, name, 11) == 0) {   // not a volume label
            out->found = true;
            out->entry = {n, sector};
            out->attributes = e[11];
            out->first_cluster = fat_le16(e + 26) | (fat_volume.fat32 ? u32(fat_le16(e + 20)) << 16 : 0);
            if (long_count && long_sum == long_name_checksum(name)) {
                out->long_first = long_first;
                out->long_count = long_count;
            }
            return 0;
        }
        long_count = 0;
    }
}

int fat_dir_extend(FatSlot* slot) {
    const FatVolumeState& v = fat_volume;
    if (!v.fat32) return -ENOSPC;
    u32 last = v.root_cluster, sectors = v.sectors_per_cluster;
    for (;;) {
        u32 next;
        if (int e = fat_get(last, &next)) return e;
        if (fat_chain_end(next)) break;
        if (!fat_cluster_valid(next) || sectors >= MAX_DIR_SECTORS) return -EIO;
        last = next;
        sectors += v.sectors_per_cluster;
    }
    if (sectors + v.sectors_per_cluster > MAX_DIR_SECTORS) return -ENOSPC;
    u32 added;
    if (int e = fat_cluster_allocate(last, &added)) return e;
    // The new cluster is zeroed (all entries free, the end marker first)
    // before the link to it reaches the disk.
    std::memset(fat_sector, 0, SECTOR);
    for (u32 i = 0; i < v.sectors_per_cluster; i++) {
        if (fat_device_write(fat_cluster_sector(added) + i, 1, fat_sector)) {
            fat_set(last, 0x0FFFFFFF);
            fat_chain_free(added);
            return -EIO;
        }
    }
    if (int e = fat_flush()) return e;
    *slot = {sectors * 16, fat_cluster_sector(added)};
    return 0;
}

int fat_dir_delete_long(const FatLookup& lookup) {
    u32 k = lookup.long_first;
    const u32 end = lookup.long_first + lookup.long_count;
    while (k < end) {
        u32 sector;
        const int r = dir_sector(k / 16, &sector);
        if (r != 0) return r < 0 ? r : -EIO;
        if (fat_device_read(sector, 1, fat_sector)) return -EIO;
        do fat_sector[(k % 16) * 32] = 0xE5;
        while (++k < end && k % 16 != 0);
        if (fat_device_write(sector, 1, fat_sector)) return -EIO;
    }
    return 0;
}

void fat_entry_fill(u8* entry, const u8 name[11], u32 first_cluster, u32 size) {
    std::memset(entry, 0, 32);
    std::memcpy(entry, name, 11);
    entry[11] = ATTR_ARCHIVE;
    fat_put16(entry + 16, DATE_2000_01_01);   // created 00:00:00
    fat_entry_point_at(entry, first_cluster, size);
}

void fat_entry_point_at(u8* entry, u32 first_cluster, u32 size) {
    entry[11] |= ATTR_ARCHIVE;
    fat_put16(entry + 18, DATE_2000_01_01);   // accessed
    fat_put16(entry + 20, first_cluster >> 16);
    fat_put16(entry + 22, 0);                 // written 00:00:00
    fat_put16(entry + 24, DATE_2000_01_01);
    fat_put16(entry + 26, first_cluster);
    fat_put32(entry + 28, size);
}
