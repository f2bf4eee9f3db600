// geometry/geometry.h: the 3D geometry engine of the machine model, the
// interface the bus, the machine and the renderer use.
//
// The bus hands every 32-bit store to a command port (0x04000440-0x040005CC,
// and the packed FIFO at 0x04000400) to Geometry::write. The engine keeps the
// matrix modes and stacks, the clip matrix, the current colour and polygon
// attributes, assembles primitives, clips them in homogeneous coordinates,
// maps them through the viewport and appends them to the list being built.
// SWAP_BUFFERS marks that list for display; the machine calls vblank() at the
// start of line 192, which makes it the displayed list and starts a new one.
//
// Threads: write() runs on the program's thread, vblank() and displayed() on
// whichever thread drives the clock. The bus never calls write() while
// swap_pending() is true (it waits for the blank first, as the hardware stalls).
//
// The work is spread over this folder, each file with its own account of what
// it models and leaves out: commands.cpp (the ports and the decoding),
// matrices.cpp, vertices.cpp (primitives), polygons.cpp (culling, clipping, the
// viewport, the list), status.cpp (power-on, GXSTAT, the blank) and repeat.cpp
// (repeated frames).
//
// Bit layouts in this header:
//   COLOR       red 0-4 | green 5-9 | blue 10-14, widened here to 6 bits a channel
//   hold_       bit 0 a swap is pending | 1 the trace records | 2 repeated frames
#pragma once
#include "platform/pc/machine/geometry/types.h"

#include <atomic>

// Vertices are transformed and tested against the clip planes, and translations
// applied, four elements at a time where the processor has AVX2 (the default
// there); false keeps to one at a time, which gives the same lists.
extern bool geometry_wide_vertices;

class Geometry : private GxEngineState {
public:
    Geometry() { reset(); }
    void reset();                       // power-on state
    // One 32-bit store to a command port. A frame is mostly COLOR, VTX_16,
    // VTX_16: the next parameter word of the command being collected at its
    // own port, a COLOR and the first word of a VTX_16 are taken here. A
    // finished or abandoned command leaves only cmd_need_ == 0 behind that
    // matters, so COLOR, one word run at once, needs to set nothing else.
    void write(u32 addr, u32 value) {
        const u32 port = addr & ~3u;
        if (port == cmd_port_ && cmd_got_ < cmd_need_)
            next_param(value);
        else if (port == PORT_COLOR)
            write_color(value);
        else if (port == PORT_VTX_16)
            start_vertex16(value);
        else
            write_start(addr, value);
    }
    // write() at the two ports most stores go to.
    void write_color(u32 value) {
        cmd_need_ = 0;
        set_color(value);
    }
    void write_vertex16(u32 value) {
        if (cmd_port_ == PORT_VTX_16 && cmd_got_ < cmd_need_)
            finish_vertex16(value);
        else
            start_vertex16(value);
    }
    static constexpr u32 PORT_COLOR = 0x04000480, PORT_VTX_16 = 0x0400048C;
    // A store while slow_stores() is true, after the bus has seen to the trace
    // and the swap: through the repeated-frame check below, then write().
    void write_held(u32 addr, u32 value);
    u32 read_status();                  // GXSTAT 0x04000600
    u16 read_disp3dcnt();               // DISP3DCNT 0x04000060: bit 13 is set by a RAM overflow
    void write_status(u32 value);       // GXSTAT: writing bit 15 clears the stack error
    bool swap_pending() const { return hold_.load(std::memory_order_acquire) & HOLD_SWAP; }
    // While this is true a command-port store goes the bus's slow way: the
    // trace records it, a swap is pending and it waits for the blank, or the
    // repeated-frame check wants it (write_held).
    bool slow_stores() const { return hold_.load(std::memory_order_acquire) != 0; }
    void set_traced(bool on);           // the machine's trace starts or stops recording
    void vblank();                      // line 192: a pending swap takes effect
    const GxList& displayed() const { return lists_[shown_]; }
    // Counts the times displayed() changed: another list was swapped in, or reset.
    u64 lists_shown() const { return lists_shown_; }
    u32 swap_param() const { return swap_param_; }
    // The position and direction matrices as the read-back registers would show them.
    const GxMatrix& position_matrix() const { return position_; }
    const GxMatrix& direction_matrix() const { return direction(); }

    // Repeated frames. A program that draws the same frame again and again (a
    // still view) sends the same words from the same state each time, which can
    // only give the same list and leave the same state. So after a frame (from
    // one SWAP_BUFFERS store at its port to the next) that ended in the state it
    // began in, the engine keeps the next frame's words; if that one also ends
    // as it began, later frames are only compared with it word for word. A frame
    // that matches to its end is shown with the list already shown, and sets
    // DISP3DCNT's overflow flag again if the frame it repeats did; at the first
    // word that differs (or a GXSTAT access, or a DISP3DCNT read) the words
    // matched so far are run after all and the frame goes on as usual. Off
    // while the trace records.
    bool repeat_frames = false;         // set by the machine, whose bus uses write_held
    u64 frames_repeated() const { return frames_repeated_; }
    // The bus's first try for a slow store: while a frame is compared and
    // nothing else holds the stores, one equal to the reference frame's next
    // word is taken here (false: go on to write_held).
    bool repeats_word(u32 addr, u32 value) {
        if (hold_.load(std::memory_order_acquire) != HOLD_MEMO || !matching_) return false;
        if (!(reference_words_[matched_] == GxWord{addr, value})) return false;   // matched_ < reference_ while matching
        if (++matched_ == reference_) repeat_frame();
        return true;
    }

    Gx3dRegs regs;

private:
    GxList lists_[2];
    int building_ = 0, shown_ = 1;
    u64 lists_shown_ = 0;
    static constexpr u32 CMD_VTX_16 = 0x23;
    // Bits: a swap is pending (set by SWAP_BUFFERS on the program's thread,
    // cleared at the blank, on whichever thread runs it); the trace records stores. One byte,
    // so that the bus tests both with one load.
    static constexpr u8 HOLD_SWAP = 1, HOLD_TRACE = 2, HOLD_MEMO = 4;
    std::atomic<u8> hold_{0};
    u32 swap_param_ = 0;

    // Repeated frames (see repeat_frames).
    static constexpr u32 MAX_FRAME_WORDS = 1u << 15;
    GxWord frame_words_[2][MAX_FRAME_WORDS];
    GxEngineState frame_start_;         // the state as the frame being built began
    bool recording_ = false;            // keeping this frame's words in frame_words_[recording_into_]
    bool matching_ = false;             // comparing this frame's words with reference_words_
    bool repeat_list_ = false;          // with HOLD_SWAP: the frame repeated the shown list
    bool frame_overflowed_ = false;     // this frame's words overflowed the polygon or vertex RAM
    bool reference_overflowed_ = false; // and the reference frame's did: so does each repeat
    bool port_swap_ = false;            // SWAP_BUFFERS came through its own port
    int recording_into_ = 0;
    const GxWord* reference_words_ = frame_words_[1];
    u32 recorded_ = 0, reference_ = 0, matched_ = 0;   // words kept, in the reference frame, matched so far
    u64 frames_repeated_ = 0;

    void frame_end();
    void repeat_frame();
    void catch_up();
    void stop_memo();
    void update_memo_hold();

    void run_command(u32 cmd);
    void start_command(u32 cmd, bool packed);
    void write_start(u32 addr, u32 value);
    void finish_command();
    void next_param(u32 value) {   // the next parameter word of the command being collected at its port
        params_[cmd_got_++] = value;
        if (cmd_got_ == cmd_need_) finish_command();
    }
    void finish_vertex16(u32 value);   // next_param() for a VTX_16's second word, without the look-ups
    void start_vertex16(u32 value) {   // a VTX_16's first word of two
        cmd_ = CMD_VTX_16;
        cmd_port_ = PORT_VTX_16;
        cmd_packed_ = false;
        cmd_need_ = 2;
        cmd_got_ = 1;
        params_[0] = value;
    }
    void take_param(u32 value) {
        params_[cmd_got_++] = value;
        if (cmd_got_ == cmd_need_) {
            cmd_need_ = 0;   // done: the next word starts afresh
            run_command(cmd_);
        }
    }
    void packed_word(u32 value);
    void run_packed_commands();
    GxMatrix& current_matrix();
    const GxMatrix& direction() const { return direction_follows_ ? position_ : direction_; }
    void direction_goes_alone();
    void load_matrix(const GxMatrix& m, bool also_direction);
    void multiply_matrix(const GxMatrix& m, bool also_direction);
    void translate(s32 x, s32 y, s32 z);
    void matrix_push();
    void matrix_pop(u32 param);
    void matrix_store(u32 param);
    void matrix_restore(u32 param);
    // Each 5-bit channel c becomes 2c + 1, or 0 for 0 (31 -> 63), one byte a
    // channel, all three at once and without a branch: c + 31 has bit 5 set
    // exactly when c is not 0.
    void set_color(u32 param) {
        const u32 c = (param & 0x1F) | (param & 0x3E0) << 3 | (param & 0x7C00) << 6;
        color_ = c * 2 + ((c + 0x1F1F1F) >> 5 & 0x010101);
    }
    void update_clip();
    [[gnu::noinline]] void update_clip_then_vertex(s16 x, s16 y, s16 z);   // kept out of vertex()'s way
    void vertex(s16 x, s16 y, s16 z);
    void vertex_wide(s16 x, s16 y, s16 z);
    [[gnu::always_inline]] inline GxClipVertex& prim_slot(int k);
    [[gnu::always_inline]] inline void place_vertex(GxClipVertex& v, int k, u8 outside);
    void strip_vertex(int k);
    void submit_polygon(const u8* order, int count);
    void keep_polygon(const u8* order, int count, u8 any);
    void append_polygon(const GxClipVertex* const* verts, int n);
};
