// geometry/status.cpp: the geometry engine's power-on state, its status
// registers and the hand-over of the polygon lists at the blank.
//
// Models: reset to power-on; GXSTAT's stack levels, stack error (cleared by
// writing bit 15, which also resets the projection stack level) and its IRQ
// mode bits kept for read-back; DISP3DCNT read back with the overflow flag; the
// two polygon lists and SWAP_BUFFERS taking effect at the blank; the trace's
// hold on the stores.
//
// Left out: the FIFO's depth, timing and IRQs: commands run at once, so GXSTAT
// always shows the FIFO empty. RAM_COUNT.
//
// Bit layouts used here:
//   GXSTAT             8-12 position stack level | 13 projection level
//                      | 15 stack error | 25 FIFO below half | 26 FIFO empty | 30-31 IRQ
//   DISP3DCNT          13 RAM overflow
#include "platform/pc/machine/geometry/geometry.h"

#include <utility>

#include "platform/pc/machine/geometry/internal.h"

namespace {

constexpr u32 GXSTAT_STACK_ERROR = 1u << 15;

}   // namespace

void Geometry::reset() {
    for (GxList& list : lists_) {
        list.poly_count = 0;
        list.vert_count = 0;
    }
    building_ = 0;
    shown_ = 1;
    lists_shown_++;
    hold_.fetch_and(u8(~HOLD_SWAP), std::memory_order_release);   // the trace goes on as it was
    swap_param_ = 0;
    regs.disp3dcnt = 0;
    regs.clear_color = 0;
    regs.clear_depth = 0;

    cmd_ = 0;
    cmd_need_ = cmd_got_ = 0;
    cmd_packed_ = false;
    cmd_port_ = 0;
    packed_ = 0;
    packed_dummy_ = false;

    mtx_mode_ = 0;
    projection_ = position_ = direction_ = texture_ = gx_identity();
    direction_follows_ = false;
    projection_stack_ = texture_stack_ = gx_identity();
    for (int i = 0; i < 31; ++i) position_stack_[i] = direction_stack_[i] = gx_identity();
    projection_sp_ = texture_sp_ = position_sp_ = 0;
    clip_dirty_ = true;
    stack_error_ = false;
    gxstat_irq_ = 0;

    color_ = 0;
    last_[0] = last_[1] = last_[2] = 0;
    attr_written_ = attr_ = 0;
    prim_type_ = 0;
    prim_count_ = 0;
    viewport_[0] = 0;   // full screen until the program sets its own
    viewport_[1] = 0;
    viewport_[2] = 255;
    viewport_[3] = 191;

    recording_ = matching_ = repeat_list_ = port_swap_ = frame_overflowed_ = reference_overflowed_ = false;
    recorded_ = reference_ = matched_ = 0;
    frame_start_ = *this;
    update_memo_hold();
}

u32 Geometry::read_status() {
    if (matching_ && matched_ > 0) catch_up();   // the words so far must have run
    u32 v = (position_sp_ & 31) << 8;
    v |= (projection_sp_ & 1) << 13;
    if (stack_error_) v |= GXSTAT_STACK_ERROR;
    v |= (1u << 25) | (1u << 26);   // commands run at once: the FIFO is always empty
    return v | gxstat_irq_;
}

u16 Geometry::read_disp3dcnt() {
    if (matching_ && matched_ > 0) catch_up();   // an overflow among the words so far must show
    return regs.disp3dcnt;
}

void Geometry::write_status(u32 value) {
    stop_memo();
    if (value & GXSTAT_STACK_ERROR) {
        stack_error_ = false;
        projection_sp_ = 0;
    }
    gxstat_irq_ = value & 0xC0000000;
}

void Geometry::vblank() {
    if (!swap_pending()) return;
    if (repeat_list_) {
        repeat_list_ = false;   // the same list again; the one being built is still empty
    } else {
        std::swap(shown_, building_);
        lists_[building_].poly_count = 0;
        lists_[building_].vert_count = 0;
        lists_shown_++;
    }
    hold_.fetch_and(u8(~HOLD_SWAP), std::memory_order_release);
}

void Geometry::set_traced(bool on) {
    if (on) {
        stop_memo();
        hold_.fetch_or(HOLD_TRACE, std::memory_order_release);
    } else {
        hold_.fetch_and(u8(~HOLD_TRACE), std::memory_order_release);
    }
}
