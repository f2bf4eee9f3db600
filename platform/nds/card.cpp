// card.cpp: the memory card on the handheld. A flash card's loader (or the
// emulator) copies the card's driver into the card-driver area (card_driver.s);
// fatInitDefault starts it and mounts the FAT volume on its sectors. Without a
// driver every entry fails, nothing is mounted, and files cannot be created.
#include "platform/nds/card.h"

#include "platform/fat/fat.h"
#include "platform/platform.h"

namespace {
// The area's layout (card_driver.s); the entries return non-zero on success.
struct CardDriver {
    u32 signature[3];
    u8 version, driver_size, fix_flags, room;
    char name[48];
    u32 start, end, glue_start, glue_end, got_start, got_end, bss_start, bss_end;
    char type[4];
    u32 features;
    int (*startup)();
    int (*is_inserted)();
    int (*read_sectors)(u32 sector, u32 count, void* buffer);
    int (*write_sectors)(u32 sector, u32 count, const void* buffer);
    int (*clear_status)();
    int (*shutdown)();
};
static_assert(sizeof(CardDriver) == 0x80);

bool mounted = false;

// A driver may move sectors by DMA, which the data cache does not see: the
// cache is written back and emptied around every transfer.
bool read_sectors(u32 sector, u32 count, void* buffer);
bool write_sectors(u32 sector, u32 count, const void* buffer);
const SectorDevice card = {read_sectors, write_sectors};
}

extern "C" CardDriver card_driver_area;

namespace {
bool read_sectors(u32 sector, u32 count, void* buffer) {
    DC_FlushAll();
    const bool ok = card_driver_area.read_sectors(sector, count, buffer) != 0;
    DC_FlushAll();
    return ok;
}

bool write_sectors(u32 sector, u32 count, const void* buffer) {
    DC_FlushAll();
    return card_driver_area.write_sectors(sector, count, buffer) != 0;
}
}

bool card_mounted() { return mounted; }

bool fatInitDefault() {
    if (mounted) return true;
    if (!card_driver_area.startup() || !card_driver_area.is_inserted()) return false;
    mounted = fat_mount(&card) == 0;
    return mounted;
}
