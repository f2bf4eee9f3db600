// fat_internal.h: what the FAT writer's three files share: the mounted volume,
// the FAT's sector cache and cluster chains (fat_volume.cpp), the root
// directory (fat_dir.cpp); the files themselves live in fat.cpp.
#pragma once
#include "platform/fat/fat.h"

constexpr u32 SECTOR = 512;
constexpr u32 UNKNOWN = 0xFFFFFFFF;   // FSInfo's "not known" for the free count and the hint
constexpr u32 NO_FSINFO = 0;          // the volume's FSInfo sector when it has no valid one (sector 0 is the boot sector)

struct FatVolumeState {
    const SectorDevice* device;
    bool fat32;
    u32 sectors_per_cluster;
    u32 fat_start, fat_size, fat_count;   // sectors; fat_start is absolute
    u32 root_start, root_sectors;         // FAT16's fixed root directory
    u32 root_cluster;                     // FAT32's root directory chain
    u32 data_start;                       // the first sector of cluster 2
    u32 clusters;                         // valid cluster numbers: 2 .. clusters + 1
    u32 last_usable;                      // the highest cluster handed out
    u32 fsinfo;                           // FAT32's FSInfo sector, absolute, or NO_FSINFO
    u32 free_count;                       // UNKNOWN when the volume does not say
    u32 next_free;                        // where the next search for a free cluster starts
};

extern bool fat_mounted;
extern FatVolumeState fat_volume;
extern u8 fat_sector[SECTOR];   // scratch for one directory or FSInfo sector at a time

inline u16 fat_le16(const u8* p) { return u16(p[0] | p[1] << 8); }
inline u32 fat_le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
inline void fat_put16(u8* p, u32 v) { p[0] = u8(v); p[1] = u8(v >> 8); }
inline void fat_put32(u8* p, u32 v) { fat_put16(p, v); fat_put16(p + 2, v >> 16); }

int fat_volume_mount(const SectorDevice* device);                  // 0, -EIO or -EINVAL; nothing is written
int fat_device_read(u32 sector, u32 count, void* buffer);          // 0 or -EIO
int fat_device_write(u32 sector, u32 count, const void* buffer);   // 0 or -EIO

u32 fat_cluster_sector(u32 cluster);
bool fat_cluster_valid(u32 cluster);
bool fat_chain_end(u32 value);
int fat_get(u32 cluster, u32* value);
int fat_set(u32 cluster, u32 value);
int fat_flush();   // the cached FAT sector into every copy
int fat_cluster_allocate(u32 previous, u32* cluster);   // marked as the chain's end, linked after previous
int fat_chain_free(u32 first);
int fat_volume_sync();   // fat_flush, then FSInfo's free count and hint if they changed

// The root directory.
struct FatSlot {
    u32 number;   // the entry's index in the directory
    u32 sector;   // the absolute sector holding it
};
struct FatLookup {
    bool found;
    FatSlot entry;
    u8 attributes;
    u32 first_cluster;
    u32 long_first, long_count;   // the long-name entries in front of it that belong to it
    bool has_free;
    FatSlot free;                 // the first unused entry
};
constexpr u8 ATTR_READ_ONLY = 0x01, ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20;

bool fat_name_to_83(const char* name, u8 out[11]);
int fat_dir_find(const u8 name[11], FatLookup* out);
int fat_dir_extend(FatSlot* slot);   // FAT32: a zeroed cluster at the end of the root, its first entry
int fat_dir_delete_long(const FatLookup& lookup);
void fat_entry_fill(u8* entry, const u8 name[11], u32 first_cluster, u32 size);
void fat_entry_point_at(u8* entry, u32 first_cluster, u32 size);
inline u8* fat_entry_in(u8* sector, const FatSlot& slot) { return sector + (slot.number % 16) * 32; }
