// geometry/commands.cpp: the geometry engine's command decoding.
//
// Models: the command ports 0x04000440-0x040005CC (one store per parameter word,
// the command known from the address) and the packed FIFO port 0x04000400-
// 0x0400043F; each command's count of parameter words; the matrices of the load
// and multiply commands from their words; COLOR and the six vertex commands;
// POLYGON_ATTR latched at BEGIN_VTXS; VIEWPORT; SWAP_BUFFERS marking the list
// for the blank. The work of a finished command is done in matrices.cpp,
// vertices.cpp and repeat.cpp.
//
// Left out: lighting (NORMAL, DIF_AMB, SPE_EMI, LIGHT_*, SHININESS), textures
// (TEXCOORD, TEXIMAGE_PARAM, PLTT_BASE), BOX/POS/VEC_TEST and clip-matrix
// read-back: their words are accepted and dropped. The FIFO's depth, timing and
// IRQs: every command runs as its last word arrives.
//
// Bit layouts used here:
//   packed FIFO word   bits 0-7, 8-15, 16-23, 24-31: up to four command numbers,
//                      the first in the low byte; then all their parameter words
//   COLOR              red 0-4 | green 5-9 | blue 10-14
//   VTX_16             word 1: x 0-15, y 16-31; word 2: z 0-15 (s16, 12 fraction bits)
//   VTX_10             x 0-9 | y 10-19 | z 20-29 (signed, 6 fraction bits)
//   VTX_XY/XZ/YZ       first coordinate 0-15 | second 16-31
//   VTX_DIFF           dx 0-9 | dy 10-19 | dz 20-29 (signed, in 1/4096 units)
//   BEGIN_VTXS         0-1: 0 triangles, 1 quads, 2 triangle strip, 3 quad strip
//   VIEWPORT           x1 0-7 | y1 8-15 | x2 16-23 | y2 24-31 (y up from the bottom)
//   SWAP_BUFFERS       0-1 kept for swap_param()
#include "platform/pc/machine/geometry/geometry.h"

#include <array>

#include "platform/pc/machine/geometry/internal.h"

namespace {

constexpr u32 GX_PORT_FIRST = 0x04000440;
constexpr u32 GX_PORT_LAST = 0x040005CC;
constexpr u32 GX_FIFO_FIRST = 0x04000400;
constexpr u32 GX_FIFO_LAST = 0x0400043F;

constexpr u32 MTX_MODE = 0x10, MTX_PUSH = 0x11, MTX_POP = 0x12, MTX_STORE = 0x13,
              MTX_RESTORE = 0x14, MTX_IDENTITY = 0x15, MTX_LOAD_4x4 = 0x16,
              MTX_LOAD_4x3 = 0x17, MTX_MULT_4x4 = 0x18, MTX_MULT_4x3 = 0x19,
              MTX_MULT_3x3 = 0x1A, MTX_SCALE = 0x1B, MTX_TRANS = 0x1C, COLOR = 0x20,
              VTX_16 = 0x23, VTX_10 = 0x24, VTX_XY = 0x25, VTX_XZ = 0x26, VTX_YZ = 0x27,
              VTX_DIFF = 0x28, POLYGON_ATTR = 0x29, BEGIN_VTXS = 0x40, END_VTXS = 0x41,
              SWAP_BUFFERS = 0x50, VIEWPORT = 0x60;

// Parameter words per command number; unknown numbers take none and do nothing.
constexpr std::array<u8, 256> PARAM_COUNTS = [] {
    std::array<u8, 256> n{};
    for (u32 cmd : {0x16u, 0x18u}) n[cmd] = 16;
    for (u32 cmd : {0x17u, 0x19u}) n[cmd] = 12;
    n[0x1A] = 9;
    for (u32 cmd : {0x1Bu, 0x1Cu, 0x70u}) n[cmd] = 3;
    for (u32 cmd : {0x23u, 0x71u}) n[cmd] = 2;
    n[0x34] = 32;
    for (u32 cmd : {0x10u, 0x12u, 0x13u, 0x14u, 0x20u, 0x21u, 0x22u, 0x24u, 0x25u, 0x26u, 0x27u,
                    0x28u, 0x29u, 0x2Au, 0x2Bu, 0x30u, 0x31u, 0x32u, 0x33u, 0x40u, 0x50u, 0x60u, 0x72u})
        n[cmd] = 1;
    return n;
}();

// Matrices of the load and multiply commands, from their parameter words.
GxMatrix gx_matrix_4x4(const u32* p) {
    GxMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = s32(p[i]);
    return m;
}

GxMatrix gx_matrix_4x3(const u32* p) {   // column 3 implied (0, 0, 0, 1)
    GxMatrix m{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) m.m[row * 4 + col] = s32(p[row * 3 + col]);
    m.m[15] = ONE;
    return m;
}

GxMatrix gx_matrix_3x3(const u32* p) {   // row 3 and column 3 implied
    GxMatrix m{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m.m[row * 4 + col] = s32(p[row * 3 + col]);
    m.m[15] = ONE;
    return m;
}

s16 gx_sign10(u32 bits) { return s16(u16((bits & 0x3FF) << 6)) >> 6; }

}   // namespace

// Any store to a port but the next parameter word of the command being
// collected there, or a COLOR (see write()): it starts that port's command,
// abandoning an unfinished one; the packed FIFO has its own decoding.
void Geometry::write_start(u32 addr, u32 value) {
    if (addr - GX_PORT_FIRST > GX_PORT_LAST - GX_PORT_FIRST) {
        if (addr - GX_FIFO_FIRST <= GX_FIFO_LAST - GX_FIFO_FIRST) packed_word(value);
        return;
    }
    const u32 cmd = (addr - GX_FIFO_FIRST) >> 2;
    params_[0] = value;
    if (PARAM_COUNTS[cmd] <= 1) {   // a parameterless command is queued by one store of any value
        cmd_need_ = 0;
        port_swap_ = cmd == SWAP_BUFFERS;
        run_command(cmd);
        port_swap_ = false;
        return;
    }
    start_command(cmd, false);
    cmd_got_ = 1;
}

// The command's last parameter word has arrived.
void Geometry::finish_command() {
    cmd_need_ = 0;   // done: the next word starts afresh
    if (cmd_ == VTX_16)
        vertex(s16(params_[0]), s16(params_[0] >> 16), s16(params_[1]));
    else
        run_command(cmd_);
}

void Geometry::finish_vertex16(u32 value) {
    params_[1] = value;
    cmd_got_ = 2;
    cmd_need_ = 0;
    vertex(s16(params_[0]), s16(params_[0] >> 16), s16(value));
}

void Geometry::start_command(u32 cmd, bool packed) {
    cmd_ = cmd;
    cmd_need_ = PARAM_COUNTS[cmd & 0xFF];
    cmd_got_ = 0;
    cmd_packed_ = packed;
    cmd_port_ = packed ? 0 : GX_FIFO_FIRST + 4 * cmd;
}

// Packed stream: a word of command numbers, then their parameters in order. A
// word whose last command takes no parameters is followed by one dummy word.
void Geometry::packed_word(u32 value) {
    if (cmd_packed_ && cmd_got_ < cmd_need_) {
        take_param(value);
        if (cmd_need_ == 0) run_packed_commands();
        return;
    }
    if (packed_dummy_) {
        packed_dummy_ = false;
        return;
    }
    packed_ = value;
    run_packed_commands();
}

void Geometry::run_packed_commands() {
    while (packed_ != 0) {   // zero high bytes are unused slots
        const u32 cmd = packed_ & 0xFF;
        packed_ >>= 8;
        start_command(cmd, true);
        if (cmd_need_ > 0) return;   // wait for its parameter words
        run_command(cmd);
        if (packed_ == 0) packed_dummy_ = true;
    }
}

void Geometry::run_command(u32 cmd) {
    const u32* p = params_;
    switch (cmd) {
    case MTX_MODE: mtx_mode_ = p[0] & 3; break;
    case MTX_PUSH: matrix_push(); break;
    case MTX_POP: matrix_pop(p[0]); break;
    case MTX_STORE: matrix_store(p[0]); break;
    case MTX_RESTORE: matrix_restore(p[0]); break;
    case MTX_IDENTITY: load_matrix(gx_identity(), true); break;
    case MTX_LOAD_4x4: load_matrix(gx_matrix_4x4(p), true); break;
    case MTX_LOAD_4x3: load_matrix(gx_matrix_4x3(p), true); break;
    case MTX_MULT_4x4: multiply_matrix(gx_matrix_4x4(p), true); break;
    case MTX_MULT_4x3: multiply_matrix(gx_matrix_4x3(p), true); break;
    case MTX_MULT_3x3: multiply_matrix(gx_matrix_3x3(p), true); break;
    case MTX_SCALE: {   // never scales the direction matrix
        GxMatrix m = gx_identity();
        m.m[0] = s32(p[0]);
        m.m[5] = s32(p[1]);
        m.m[10] = s32(p[2]);
        multiply_matrix(m, false);
        break;
    }
    case MTX_TRANS: translate(s32(p[0]), s32(p[1]), s32(p[2])); break;
    case COLOR: set_color(p[0]); break;
    case VTX_16: vertex(s16(p[0]), s16(p[0] >> 16), s16(p[1])); break;
    case VTX_10:   // 6 fraction bits widened to 12
        vertex(s16(gx_sign10(p[0]) * 64), s16(gx_sign10(p[0] >> 10) * 64),
               s16(gx_sign10(p[0] >> 20) * 64));
        break;
    case VTX_XY: vertex(s16(p[0]), s16(p[0] >> 16), last_[2]); break;
    case VTX_XZ: vertex(s16(p[0]), last_[1], s16(p[0] >> 16)); break;
    case VTX_YZ: vertex(last_[0], s16(p[0]), s16(p[0] >> 16)); break;
    case VTX_DIFF:   // deltas are sign-extended 10-bit values in 1/4096 units; sums wrap at 16 bits
        vertex(s16(last_[0] + gx_sign10(p[0])), s16(last_[1] + gx_sign10(p[0] >> 10)),
               s16(last_[2] + gx_sign10(p[0] >> 20)));
        break;
    case POLYGON_ATTR: attr_written_ = p[0]; break;
    case BEGIN_VTXS:
        attr_ = attr_written_;
        prim_type_ = p[0] & 3;
        prim_count_ = 0;
        break;
    case END_VTXS: break;   // no effect on the hardware either
    case SWAP_BUFFERS:
        swap_param_ = p[0] & 3;
        hold_.fetch_or(HOLD_SWAP, std::memory_order_release);
        if (port_swap_)
            frame_end();
        else
            stop_memo();   // a packed swap does not end a kept frame
        break;
    case VIEWPORT:
        for (int i = 0; i < 4; ++i) viewport_[i] = u8(p[0] >> (8 * i));
        break;
    default: break;   // lighting, textures, tests: words accepted and dropped
    }
}
