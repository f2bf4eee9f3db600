// card.cpp: the memory card on the handheld. A flash card's loader (or the
// emulator) copies the card's driver into the card-driver area (card_driver.s);
// fatInitDefault starts it and mounts the FAT volume on its sectors. Without a
// driver every entry fails, nothing is mounted, and files cannot be created.
//
// The driver runs on this processor, so before it starts, this processor
// takes the slot the driver's features name (EXMEMCNT: bit 7 the GBA slot,
// bit 11 the DS card slot, 0 = main processor; a slot the other processor
// owns reads as zeros here). Only that slot: the other stays as it was.
//
// A driver may move sectors by DMA, which reaches neither the data TCM nor
// the data cache: sector buffers are in main RAM, 32-byte aligned and whole
// cache lines long (FAT_BUFFER_ALIGN), and the cache is written back and
// emptied around every transfer. A buffer that is not is refused (the FAT
// writer copies such a caller's data into its own buffers instead).
#include "platform/nds/card.h"

#include "platform/fat/fat.h"
#include "platform/nds/memory.h"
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

constexpr u32 FEATURE_GBA_SLOT = 0x10, FEATURE_DS_SLOT = 0x20;
constexpr u16 EXMEM_GBA_SLOT_ARM7 = 1 << 7, EXMEM_DS_SLOT_ARM7 = 1 << 11;

bool read_sectors(u32 sector, u32 count, void* buffer);
bool write_sectors(u32 sector, u32 count, const void* buffer);
bool dma_reachable(const void* buffer);
const SectorDevice card = {read_sectors, write_sectors, dma_reachable};
}

extern "C" CardDriver card_driver_area;

namespace {
bool dma_reachable(const void* buffer) {
    const u32 at = bus_address(buffer);
    return at % FAT_BUFFER_ALIGN == 0 && !(at >= DTCM_BASE && at < DTCM_BASE + DTCM_SIZE);
}

void take_driver_slot(u32 features) {
    u16 slots = 0;
    if (features & FEATURE_GBA_SLOT) slots |= EXMEM_GBA_SLOT_ARM7;
    if (features & FEATURE_DS_SLOT) slots |= EXMEM_DS_SLOT_ARM7;
    if (slots) REG_EXMEMCNT &= u16(~slots);
}

bool read_sectors(u32 sector, u32 count, void* buffer) {
    if (!dma_reachable(buffer)) return false;
    DC_FlushAll();
    const bool ok = card_driver_area.read_sectors(sector, count, buffer) != 0;
    DC_FlushAll();
    return ok;
}

bool write_sectors(u32 sector, u32 count, const void* buffer) {
    if (!dma_reachable(buffer)) return false;
    DC_FlushAll();
    return card_driver_area.write_sectors(sector, count, buffer) != 0;
}
}

bool card_mounted() { return mounted; }

bool fatInitDefault() {
    if (mounted) return true;
    take_driver_slot(card_driver_area.features);
    if (!card_driver_area.startup() || !card_driver_area.is_inserted()) return false;
    mounted = fat_mount(&card) == 0;
    return mounted;
}
