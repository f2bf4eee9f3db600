#include "platform/pc/machine/machine.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/pc/machine/panic.h"

Machine* g_machine = nullptr;

namespace {
// A wait for a blank that never comes (the interrupt is off) would hang the
// handheld; with the virtual clock it ends the run after an hour of blanks.
constexpr u64 MAX_BLANKS_IN_ONE_WAIT = 60 * 60 * 60;
}

Machine::Machine(ClockMode mode, double blanks_per_second) : mode_(mode), blanks_per_second_(blanks_per_second) {
    gx.reset();
    gx.repeat_frames = true;
    irq.reset();
    trace.on_change = [this](bool active) { gx.set_traced(active); };
}

Machine::~Machine() {
    stop_real_time_clock();
    if (g_machine == this) g_machine = nullptr;
}

void Machine::attach_program_thread() { irq.attach_program_thread(mode_ == ClockMode::Real); }

u16 Machine::vcount() const { return u16(line_ % LINES_PER_FRAME); }

// ---- the frame sequence ----------------------------------------------------------

void Machine::next_line() {
    const u32 line = u32(line_ % LINES_PER_FRAME);
    if (capture.running && line < capture.height()) {
        const u32 cnt = capture.cnt;
        if (line == 0) compose_engine_a(capture_source_);   // source A: engine A's picture for this frame
        std::lock_guard guard(vram.lock);
        u16* bank = vram.lcdc(int((cnt >> 16) & 3));
        if (bank) {
            const u32 offset = ((cnt >> 18) & 3) * 0x4000 + line * capture.width();
            for (u32 x = 0; x < capture.width(); x++)
                bank[(offset + x) % VRAM_BANK_WORDS] = u16(capture_source_[line][x] | 0x8000);
        }
    }
    line_++;
    const u32 next = u32(line_ % LINES_PER_FRAME);
    if (next == VBLANK_LINE) vblank();
    if (next == 0 && (capture.cnt & 0x80000000u)) capture.running = true;
}

void Machine::vblank() {
    if (capture.running) {
        capture.running = false;
        capture.cnt.fetch_and(~0x80000000u);
    }
    gx.vblank();
    keys.vblank();
    blanks_++;
    if (hooks.on_frame) hooks.on_frame(hooks.ctx);
    if (video.dispstat & 0x8) irq.raise(1);
}

// Only the blank line, line 0 (a capture may start) and the lines of a running
// capture have work; the lines between them pass at once.
void Machine::advance_lines(u64 lines) {
    while (lines > 0) {
        if (!capture.running) {
            const u64 line = line_ % LINES_PER_FRAME;
            const u64 blank = VBLANK_LINE, frame = LINES_PER_FRAME;
            const u64 to_work = line < blank ? blank - line : frame - line;
            const u64 quiet = std::min(lines, to_work) - 1;
            line_ += quiet;
            lines -= quiet;
        }
        next_line();
        lines--;
    }
}

// ---- the program's thread ------------------------------------------------------------

void Machine::wait_vblank() {
    waits_++;
    if (hooks.on_wait) hooks.on_wait(hooks.ctx, waits_);
    irq.bios_clear(1);
    irq.set_ime(true);
    if (mode_ == ClockMode::Real) {
        wait_vblank_real_time();
    } else {
        for (u64 n = 0; !(irq.bios_flags() & 1); n++) {
            if (n == MAX_BLANKS_IN_ONE_WAIT) hw_panic("the blank wait never ends: vertical-blank interrupt off, IE", irq.read32(0x04000210));
            advance_lines(lines_to_next_blank(line_));
        }
    }
    irq.bios_clear(1);
}

void Machine::poll_tick() {
    if (mode_ == ClockMode::Virtual)
        advance_lines(1);
    else
        std::this_thread::yield();
}

void Machine::stall(u32 blanks) {
    if (mode_ == ClockMode::Virtual)
        advance_lines(u64(blanks) * LINES_PER_FRAME);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(blanks / blanks_per_second_));
}

void Machine::before_gx_command() {
    if (!gx.swap_pending()) return;
    if (mode_ == ClockMode::Virtual) {
        advance_lines(lines_to_next_blank(line_));
    } else {
        while (gx.swap_pending()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// ---- pictures ---------------------------------------------------------------------------

bool Machine::same_as_rendered(const GxList& list) const {
    if (list.poly_count != rendered_list_.poly_count || list.vert_count != rendered_list_.vert_count) return false;
    if (u16(gx.regs.disp3dcnt) != rendered_disp3dcnt_ || u32(gx.regs.clear_color) != rendered_clear_color_ ||
        u16(gx.regs.clear_depth) != rendered_clear_depth_)
        return false;
    if (gx.lists_shown() == rendered_lists_shown_) return true;   // still the very list it was drawn from
    const u32 polys = std::min(list.poly_count, u32(GX_MAX_POLYGONS));
    const u32 verts = std::min(list.vert_count, u32(GX_MAX_VERTICES));
    return std::equal(list.polys, list.polys + polys, rendered_list_.polys) &&
           std::equal(list.verts, list.verts + verts, rendered_list_.verts);
}

void Machine::keep_as_rendered(const GxList& list) {
    rendered_list_.poly_count = list.poly_count;
    rendered_list_.vert_count = list.vert_count;
    const u32 polys = std::min(list.poly_count, u32(GX_MAX_POLYGONS));
    const u32 verts = std::min(list.vert_count, u32(GX_MAX_VERTICES));
    std::copy(list.polys, list.polys + polys, rendered_list_.polys);
    std::copy(list.verts, list.verts + verts, rendered_list_.verts);
    rendered_lists_shown_ = gx.lists_shown();
    rendered_disp3dcnt_ = gx.regs.disp3dcnt;
    rendered_clear_color_ = gx.regs.clear_color;
    rendered_clear_depth_ = gx.regs.clear_depth;
}

// The program draws every frame, mostly the same one: a list equal to the last
// rendered one is not rendered again.
const Pixel3D (&Machine::picture_3d())[SCREEN_H][SCREEN_W] {
    const u64 frame = blanks_;
    if (rendered_blank_ == frame) return picture_3d_;
    const GxList& list = gx.displayed();
    if (!(reuse_3d_picture && renders_ > 0 && same_as_rendered(list))) {
        render_frame(list, gx.regs, picture_3d_);
        keep_as_rendered(list);
        renders_++;
    }
    rendered_blank_ = frame;
    return picture_3d_;
}

void Machine::excused_3d(Excused (&map)[SCREEN_H][SCREEN_W]) {
    picture_3d();
    Gx3dRegs regs;
    regs.disp3dcnt = rendered_disp3dcnt_;
    regs.clear_color = rendered_clear_color_;
    regs.clear_depth = rendered_clear_depth_;
    const auto scratch = std::make_unique<Pixel3D[][SCREEN_W]>(SCREEN_H);
    render_frame(rendered_list_, regs, scratch.get(), map);
}
