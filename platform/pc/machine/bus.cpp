// bus.cpp: routes every access of the program and the platform layer, by
// address and width, to its device. One switch per width; 32-bit accesses to
// memory fall back to two 16-bit ones. Anything nothing models stops the run
// with a message naming the address and the width. 32-bit stores to the 3D
// command ports, most of a frame's stores, come to gx_port_write (or, for
// COLOR and VTX_16, their own entries) straight from registers.h. Registers
// the machine only holds (held_registers.h) take their own width's accesses.
#include "platform/pc/machine/machine.h"
#include "platform/pc/machine/panic.h"
#include "platform/registers.h"

namespace {
Machine& m() { return *g_machine; }

bool is_memory(u32 addr) { return (addr >> 24) == 0x05 || (addr >> 24) == 0x06; }

u16* memory_word(u32 addr, const char* what) {
    if ((addr >> 24) == 0x05) {
        if (addr >= 0x05000800) hw_panic(what, addr);
        return &m().vram.palette[(addr >> 9) & 3][(addr >> 1) & 255];
    }
    u16* word = m().vram.map(addr & ~1u);
    if (!word) hw_panic(what, addr);
    return word;
}

}

// ---- reads --------------------------------------------------------------------------

u8 bus_read8(u32 addr) {
    if (const int i = HeldRegisters::find(addr, 1); i >= 0) return u8(m().held.value[i]);
    hw_panic("unmodelled 8-bit read", addr);
}

// A store to a held register; it may change a screen (master brightness).
static bool write_held(u32 addr, u32 width, u16 value) {
    const int i = HeldRegisters::find(addr, width);
    if (i < 0) return false;
    m().held.value[i] = value;
    m().vram.changes++;
    return true;
}

u16 bus_read16(u32 addr) {
    Machine& mm = m();
    switch (addr) {
    case 0x04000004: {
        const u16 line = mm.vcount();
        const u16 vblank = (line >= 192 && line < 262) ? 1 : 0;
        u16 v = u16((mm.video.dispstat & ~1) | vblank);
        mm.poll_tick();
        return v;
    }
    case 0x04000006: {
        u16 v = mm.vcount();
        mm.poll_tick();
        return v;
    }
    case 0x04000008: return mm.video.bg0cnt_a;
    case 0x04000060: return mm.gx.read_disp3dcnt();
    case 0x04000130: return mm.keys.keyinput();
    case 0x04000180: return mm.keys.ipcsync();
    case 0x04000208: return u16(mm.irq.read32(addr));
    case 0x04000304: return mm.video.powcnt1;
    case 0x04001008: return mm.video.bg0cnt_b;
    }
    if (mm.divider.owns(addr)) return mm.divider.read16(addr);
    if (is_memory(addr)) {
        const u16* word = memory_word(addr, "16-bit read of unmapped memory");
        std::lock_guard guard(mm.vram.lock);
        return *word;
    }
    if (const int i = HeldRegisters::find(addr, 2); i >= 0) return mm.held.value[i];
    hw_panic("unmodelled 16-bit read", addr);
}

u32 bus_read32(u32 addr) {
    Machine& mm = m();
    switch (addr) {
    case 0x04000000: return mm.video.dispcnt_a;
    case 0x04001000: return mm.video.dispcnt_b;
    case 0x04000064: {
        const u32 v = mm.capture.cnt.load(std::memory_order_acquire);
        mm.poll_tick();
        return v;
    }
    case 0x04000600: return mm.gx.read_status();
    }
    if (mm.irq.owns(addr)) return mm.irq.read32(addr);
    if (mm.divider.owns(addr)) return mm.divider.read32(addr);
    if (is_memory(addr)) return bus_read16(addr) | u32(bus_read16(addr + 2)) << 16;
    hw_panic("unmodelled 32-bit read", addr);
}

// ---- writes --------------------------------------------------------------------------------

void bus_write8(u32 addr, u8 value) {
    Machine& mm = m();
    if (addr >= 0x04000240 && addr <= 0x04000243) {
        std::lock_guard guard(mm.vram.lock);
        mm.vram.cnt[addr - 0x04000240] = value;
        mm.vram.changes++;
        return;
    }
    if (is_memory(addr)) return;   // VRAM and palettes ignore 8-bit stores
    if (write_held(addr, 1, value)) return;
    hw_panic("unmodelled 8-bit write", addr);
}

void bus_write16(u32 addr, u16 value) {
    Machine& mm = m();
    switch (addr) {
    case 0x04000004: mm.video.dispstat = u16((mm.video.dispstat & 7) | (value & ~7)); return;
    case 0x04000008: mm.video.bg0cnt_a = value; return;
    case 0x04000060: {
        if (mm.trace.active()) mm.trace.write16(addr, value);
        // Bits 12-13 are flags: a 1 acknowledges one, a 0 leaves it as it is.
        const u16 flags = u16(mm.gx.regs.disp3dcnt & 0x3000 & ~value);
        mm.gx.regs.disp3dcnt = u16((value & ~0x3000) | flags);
        return;
    }
    case 0x04000208: mm.irq.write16(addr, value); return;
    case 0x04000240: case 0x04000242:
        bus_write8(addr, u8(value));
        bus_write8(addr + 1, u8(value >> 8));
        return;
    case 0x04000304: mm.video.powcnt1 = u16(value & 0x820F); return;
    case 0x04000354:
        if (mm.trace.active()) mm.trace.write16(addr, value);
        mm.gx.regs.clear_depth = u16(value & 0x7FFF);
        return;
    case 0x04001008:
        mm.video.bg0cnt_b = value;
        mm.vram.changes++;
        return;
    }
    if (mm.divider.owns(addr)) return mm.divider.write16(addr, value);
    if (is_memory(addr)) {
        u16* word = memory_word(addr, "16-bit write to unmapped memory");
        std::lock_guard guard(mm.vram.lock);
        *word = value;
        mm.vram.changes++;
        return;
    }
    if (write_held(addr, 2, value)) return;
    hw_panic("unmodelled 16-bit write", addr);
}

// A command-port store while the trace records, a swap is pending or the
// geometry engine checks for a repeated frame.
[[gnu::noinline]] static void gx_port_write_traced_or_waiting(u32 addr, u32 value) {
    Machine& mm = m();
    if (mm.trace.active()) mm.trace.write32(addr, value);
    if (mm.gx.swap_pending()) mm.before_gx_command();
    mm.gx.write_held(addr, value);
}

// The 3D command ports (registers.h routes 0x04000400-0x040005CF here, COLOR
// and VTX_16 to their own entries).
void gx_port_write(u32 addr, u32 value) {
    Geometry& gx = m().gx;
    if (gx.slow_stores()) {
        if (gx.repeats_word(addr, value)) return;
        return gx_port_write_traced_or_waiting(addr, value);
    }
    gx.write(addr, value);
}

void gx_color_write(u32 value) {
    Geometry& gx = m().gx;
    if (gx.slow_stores()) return gx_port_write(Geometry::PORT_COLOR, value);
    gx.write_color(value);
}

void gx_vertex16_write(u32 value) {
    Geometry& gx = m().gx;
    if (gx.slow_stores()) return gx_port_write(Geometry::PORT_VTX_16, value);
    gx.write_vertex16(value);
}

void bus_write32_device(u32 addr, u32 value) {
    Machine& mm = m();
    switch (addr) {
    case 0x04000000: mm.video.dispcnt_a = value; return;
    case 0x04001000:
        mm.video.dispcnt_b = value;
        mm.vram.changes++;
        return;
    case 0x04000064: mm.capture.cnt.store(value, std::memory_order_release); return;
    case 0x04000350:
        if (mm.trace.active()) mm.trace.write32(addr, value);
        mm.gx.regs.clear_color = value;
        return;
    case 0x04000600:
        if (mm.trace.active()) mm.trace.write32(addr, value);
        mm.gx.write_status(value);
        return;
    }
    if (mm.irq.owns(addr)) return mm.irq.write32(addr, value);
    if (mm.divider.owns(addr)) return mm.divider.write32(addr, value);
    if (is_memory(addr)) {
        bus_write16(addr, u16(value));
        bus_write16(addr + 2, u16(value >> 16));
        return;
    }
    hw_panic("unmodelled 32-bit write", addr);
}
