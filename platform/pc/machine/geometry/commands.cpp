// geometry.cpp: the 3D geometry engine.
//
// Models: the command ports 0x04000440-0x040005CC (one store per parameter word,
// the command known from the address) and the packed FIFO port 0x04000400-
// 0x0400043F; matrix modes 0-3 and their stacks; load, multiply, scale and
// translate with the hardware's rounding; the clip matrix; COLOR and the six
// vertex commands; POLYGON_ATTR latched at BEGIN_VTXS; triangles, quads and both
// strips; culling; homogeneous clipping; the viewport with its Y flip; Z-buffer
// depth; the two polygon lists and SWAP_BUFFERS taking effect at the blank.
//
// Left out: lighting (NORMAL, DIF_AMB, SPE_EMI, LIGHT_*, SHININESS), textures
// (TEXCOORD, TEXIMAGE_PARAM, PLTT_BASE), BOX/POS/VEC_TEST and clip-matrix
// read-back: their words are accepted and dropped. W-buffering depth, the FIFO's
// depth, timing and IRQs (every command runs as its last word arrives), 1-dot
// polygon hiding and RAM_COUNT. Strip members are stored with their own copies of
// shared vertices, so strips fill vertex RAM sooner than on the hardware.
//
// Bit layouts used here:
//   packed FIFO word   bits 0-7, 8-15, 16-23, 24-31: up to four command numbers,
//                      the first in the low byte; then all their parameter words
//   COLOR              red 0-4 | green 5-9 | blue 10-14
//   VTX_16             word 1: x 0-15, y 16-31; word 2: z 0-15 (s16, 12 fraction bits)
//   VTX_10             x 0-9 | y 10-19 | z 20-29 (signed, 6 fraction bits)
//   VTX_XY/XZ/YZ       first coordinate 0-15 | second 16-31
//   VTX_DIFF           dx 0-9 | dy 10-19 | dz 20-29 (signed, in 1/4096 units)
//   POLYGON_ATTR       6 back faces | 7 front faces | 12 keep far-plane crossers
//                      | 16-20 alpha (the rest is the renderer's business)
//   BEGIN_VTXS         0-1: 0 triangles, 1 quads, 2 triangle strip, 3 quad strip
//   VIEWPORT           x1 0-7 | y1 8-15 | x2 16-23 | y2 24-31 (y up from the bottom)
//   MTX_POP            0-5 signed count; MTX_STORE/RESTORE 0-4 slot
//   GXSTAT             8-12 position stack level | 13 projection level
//                      | 15 stack error | 25 FIFO below half | 26 FIFO empty | 30-31 IRQ
#include "platform/pc/machine/geometry/geometry.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GX_WIDE 1
bool geometry_wide_vertices = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
#define GX_WIDE 0
bool geometry_wide_vertices = false;
#endif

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

constexpr u32 ATTR_BACK = 1u << 6, ATTR_FRONT = 1u << 7, ATTR_FAR_CLIP = 1u << 12;
constexpr u32 GXSTAT_STACK_ERROR = 1u << 15;
constexpr u16 DISP3DCNT_RAM_OVERFLOW = 1u << 13;
constexpr s32 ONE = 0x1000;   // 1.0 with 12 fraction bits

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

constexpr GxMatrix gx_identity() {
    GxMatrix m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = ONE;
    return m;
}

// One product element: a 64-bit sum of 32x32-bit products, shifted right by 12
// (arithmetic, so it rounds toward minus infinity), low 32 bits kept. The sum is
// taken in u64 so that extreme values wrap as the hardware's adder does instead
// of overflowing a signed type.
s32 gx_dot4(s32 a0, s32 b0, s32 a1, s32 b1, s32 a2, s32 b2, s32 a3, s32 b3) {
    u64 sum = u64(s64(a0) * b0) + u64(s64(a1) * b1) + u64(s64(a2) * b2) + u64(s64(a3) * b3);
    return s32(u32(u64(s64(sum) >> 12)));
}

// a x b in the row-vector convention.
GxMatrix gx_mul(const GxMatrix& a, const GxMatrix& b) {
    GxMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = gx_dot4(a.m[i * 4 + 0], b.m[0 + j], a.m[i * 4 + 1], b.m[4 + j],
                                     a.m[i * 4 + 2], b.m[8 + j], a.m[i * 4 + 3], b.m[12 + j]);
    return r;
}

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

// Front or back from the first three vertices in clip coordinates: the sign of
// det [X Y W] (positive = anticlockwise on screen = front when W > 0). The nine
// values are shifted down together until they fit 20 bits, so the 60-bit
// products and their sum cannot overflow; only near-degenerate polygons can
// lose their sign that way.
s64 gx_facing(const GxClipVertex& a, const GxClipVertex& b, const GxClipVertex& c) {
    s64 v[9] = {a.x, a.y, a.w, b.x, b.y, b.w, c.x, c.y, c.w};
    s64 big = 0;
    for (s64 x : v) big |= x < 0 ? -x : x;
    int shift = 0;
    while ((big >> shift) >= (s64(1) << 20)) ++shift;
    for (s64& x : v) x >>= shift;
    return v[0] * (v[4] * v[8] - v[5] * v[7]) - v[1] * (v[3] * v[8] - v[5] * v[6])
         + v[2] * (v[3] * v[7] - v[4] * v[6]);
}

// Signed distance to one clip plane, >= 0 inside. Planes 0-5: Z >= -W, Z <= W,
// Y >= -W, Y <= W, X >= -W, X <= W (the clipping order Z, Y, X).
s64 gx_plane_distance(const GxClipVertex& v, int plane) {
    s64 c = plane < 2 ? v.z : plane < 4 ? v.y : v.x;
    return (plane & 1) ? s64(v.w) - c : s64(v.w) + c;
}

// The point where the edge from inside vertex a to outside vertex b crosses the
// plane. Always called inside-to-outside, so two polygons sharing an edge get the
// same point. t keeps 24 fraction bits; the coordinate that defines the plane is
// set exactly onto it so rounding cannot leave the point outside.
GxClipVertex gx_cut(const GxClipVertex& a, const GxClipVertex& b, s64 da, s64 db, int plane) {
    const s64 t = (da << 24) / (da - db);   // 0 <= t < 1.0, da - db > 0
    auto lerp = [t](s32 p, s32 q) { return s32(p + ((s64(q) - p) * t >> 24)); };
    GxClipVertex r;
    r.x = lerp(a.x, b.x);
    r.y = lerp(a.y, b.y);
    r.z = lerp(a.z, b.z);
    r.w = lerp(a.w, b.w);
    r.r = u8(lerp(a.r, b.r));
    r.g = u8(lerp(a.g, b.g));
    r.b = u8(lerp(a.b, b.b));
    s32& c = plane < 2 ? r.z : plane < 4 ? r.y : r.x;
    c = (plane & 1) ? r.w : -r.w;
    r.outside = 0;   // not looked at again
    return r;
}

#if GX_WIDE
// (a0, a1, a2, a3) times matrix m: the gx_dot4 of the row with each column, the
// four at once in 64-bit lanes of products (vpmuldq takes each lane's low 32
// bits as signed), shifted right by 12 (a logical shift leaves the same low 32
// bits as an arithmetic one), their low 32 bits kept.
// The four come out twice, in both halves of the 256-bit result.
__attribute__((target("avx2"), always_inline)) inline __m256i gx_row_times_avx2_twice(s32 a0, s32 a1, s32 a2, s32 a3,
                                                                                    const s32* m) {
    const auto* rows = reinterpret_cast<const __m128i*>(m);
    auto term = [rows](int i, s32 a) __attribute__((target("avx2"), always_inline)) {
        return _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_loadu_si128(rows + i)), _mm256_set1_epi64x(a));
    };
    const __m256i sum = _mm256_add_epi64(_mm256_add_epi64(term(0, a0), term(1, a1)), _mm256_add_epi64(term(2, a2), term(3, a3)));
    return _mm256_permutevar8x32_epi32(_mm256_srli_epi64(sum, 12), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
}

__attribute__((target("avx2"), always_inline)) inline __m128i gx_row_times_avx2(s32 a0, s32 a1, s32 a2, s32 a3,
                                                                              const s32* m) {
    return _mm256_castsi256_si128(gx_row_times_avx2_twice(a0, a1, a2, a3, m));
}

// The same into out[0-3] (which may be m's row 3).
__attribute__((target("avx2"))) void gx_row_times_wide(s32 a0, s32 a1, s32 a2, s32 a3, const s32* m, s32* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), gx_row_times_avx2(a0, a1, a2, a3, m));
}
#endif

// Which planes a vertex lies beyond, one bit per plane.
u8 gx_outside(s32 x, s32 y, s32 z, s32 w) {
    if (w == INT32_MIN) return u8(0x15 | (z > w) << 1 | (y > w) << 3 | (x > w) << 5);   // all below -W = 2^31
    const s32 n = -w;
    return u8((z < n) | (z > w) << 1 | (y < n) << 2 | (y > w) << 3 | (x < n) << 4 | (x > w) << 5);
}

constexpr int CLIP_MAX = 16;   // room for any quad cut by six planes, convex or not

// Sutherland-Hodgman against one plane. Returns the new count, or -1 if a
// prohibited (non-convex) quad would need more room than CLIP_MAX.
int gx_clip_plane(const GxClipVertex* in, int n, GxClipVertex* out, int plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const GxClipVertex& cur = in[i];
        const GxClipVertex& prev = in[(i + n - 1) % n];
        const s64 dc = gx_plane_distance(cur, plane), dp = gx_plane_distance(prev, plane);
        if ((dc >= 0) != (dp >= 0)) {
            if (m == CLIP_MAX) return -1;
            out[m++] = dc >= 0 ? gx_cut(cur, prev, dc, dp, plane) : gx_cut(prev, cur, dp, dc, plane);
        }
        if (dc >= 0) {
            if (m == CLIP_MAX) return -1;
            out[m++] = cur;
        }
    }
    return m;
}

// a / b truncated toward zero, as the integer division gives it, through the
// floating-point divider, which is faster here than the 64-bit integer one.
// Exact for |a| < 2^53: both convert exactly, and a quotient that is not a whole
// number lies at least 1 / |b| from one, more than the rounding error
// |a / b| * 2^-53 can cover.
s64 gx_exact_div(s64 a, s64 b) { return s64(double(a) / double(b)); }

// Viewport (emulator model): whole pixels, y counted down from the top scanline.
// X = +W lands on x2 + 1 and Y = -W one line below y1. W above 0xFFFF halves
// numerator and denominator first; W = 0 maps to the viewport's corner.
GxVertex gx_to_screen(const GxClipVertex& v, const u8* vp) {
    const s64 width = s64(vp[2]) - vp[0] + 1, height = s64(vp[3]) - vp[1] + 1;
    s64 w = v.w, sx = s64(v.x) + w, sy = w - s64(v.y);
    if (w > 0xFFFF) {
        sx >>= 1;
        sy >>= 1;
        w >>= 1;
    }
    GxVertex out;
    if (w <= 0) {
        out.x = vp[0];
        out.y = 191 - vp[3];
    } else {
        // After clipping 0 <= sx, sy <= 2W; the clamp only guards the last bit.
        sx = sx < 0 ? 0 : sx > 2 * w ? 2 * w : sx;
        sy = sy < 0 ? 0 : sy > 2 * w ? 2 * w : sy;
        // |sx * width| <= 2^31 * 2^8, within exact_div's range
        out.x = s32(gx_exact_div(sx * width, 2 * w) + vp[0]);
        out.y = s32(gx_exact_div(sy * height, 2 * w) + (191 - vp[3]));
    }
    // Z-buffer depth: ((Z * 0x4000 / W) + 0x3FFF) * 0x200, clamped to 24 bits.
    s64 depth = v.w > 0 ? (gx_exact_div(s64(v.z) * 0x4000, v.w) + 0x3FFF) * 0x200 : 0x3FFF * 0x200;   // below 2^45
    out.z = u32(depth < 0 ? 0 : depth > 0xFFFFFF ? 0xFFFFFF : depth);
    out.w = v.w;
    out.r = v.r;
    out.g = v.g;
    out.b = v.b;
    return out;
}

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

// ---- command decoding ------------------------------------------------------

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

// ---- matrices --------------------------------------------------------------

GxMatrix& Geometry::current_matrix() {
    switch (mtx_mode_) {
    case 0: return projection_;
    case 3: return texture_;
    default: return position_;
    }
}

// The position matrix is about to change without the direction matrix: if that
// was following it, it takes its own copy first.
void Geometry::direction_goes_alone() {
    if (!direction_follows_) return;
    direction_ = position_;
    direction_follows_ = false;
}

// Mode 2 also updates the direction matrix (except for MTX_SCALE).
void Geometry::load_matrix(const GxMatrix& m, bool also_direction) {
    const bool both = mtx_mode_ == 2 && also_direction;
    if (mtx_mode_ == 1 || (mtx_mode_ == 2 && !both)) direction_goes_alone();
    current_matrix() = m;
    if (both) {   // from here on the two are equal
        direction_ = GxMatrix{};
        direction_follows_ = true;
    }
    if (mtx_mode_ <= 2) clip_dirty_ = true;
}

void Geometry::multiply_matrix(const GxMatrix& m, bool also_direction) {
    const bool both = mtx_mode_ == 2 && also_direction;
    if (mtx_mode_ == 1 || (mtx_mode_ == 2 && !both)) direction_goes_alone();
    GxMatrix& cur = current_matrix();
    cur = gx_mul(m, cur);   // current := M x current, M applied to points first
    if (both && !direction_follows_) direction_ = gx_mul(m, direction_);
    if (mtx_mode_ <= 2) clip_dirty_ = true;
}

// Translation x current: the unit rows 0-2 reproduce the current rows exactly,
// so only row 3 = x * row0 + y * row1 + z * row2 + row3 needs computing. Same
// result as the full product, a quarter of the work (the demo sends 460 a frame).
void Geometry::translate(s32 x, s32 y, s32 z) {
    auto apply = [x, y, z](GxMatrix& m) {
#if GX_WIDE
        if (geometry_wide_vertices) return gx_row_times_wide(x, y, z, ONE, m.m, m.m + 12);
#endif
        for (int j = 0; j < 4; ++j)
            m.m[12 + j] = gx_dot4(x, m.m[j], y, m.m[4 + j], z, m.m[8 + j], ONE, m.m[12 + j]);
    };
    if (mtx_mode_ == 1) direction_goes_alone();
    apply(current_matrix());
    if (mtx_mode_ == 2 && !direction_follows_) apply(direction_);
    // A translation of the position matrix moves only its row 3, and so only
    // row 3 of the clip matrix: the next vertex recomputes just that row.
    if (mtx_mode_ == 0) clip_dirty_ = true;
    if (mtx_mode_ == 1 || mtx_mode_ == 2) clip_row3_dirty_ = true;
}

// Stacks: projection and texture have one slot; position and direction share a
// pointer over 31 slots (0-30). An access outside them sets the stack error.
void Geometry::matrix_push() {
    if (mtx_mode_ == 0 || mtx_mode_ == 3) {
        u32& sp = mtx_mode_ == 0 ? projection_sp_ : texture_sp_;
        (mtx_mode_ == 0 ? projection_stack_ : texture_stack_) = current_matrix();
        if (sp != 0) stack_error_ = true;
        sp = 1;
        return;
    }
    if (position_sp_ >= 31) {
        stack_error_ = true;
    } else {
        position_stack_[position_sp_] = position_;
        direction_stack_[position_sp_] = direction();
    }
    position_sp_ = (position_sp_ + 1) & 63;
}

void Geometry::matrix_pop(u32 param) {
    if (mtx_mode_ == 0 || mtx_mode_ == 3) {   // the count is ignored
        u32& sp = mtx_mode_ == 0 ? projection_sp_ : texture_sp_;
        if (sp == 0) stack_error_ = true;
        sp = 0;
        current_matrix() = mtx_mode_ == 0 ? projection_stack_ : texture_stack_;
        if (mtx_mode_ == 0) clip_dirty_ = true;
        return;
    }
    const s32 n = s32(param << 26) >> 26;   // bits 0-5, signed
    position_sp_ = u32(s32(position_sp_) - n) & 63;
    if (position_sp_ >= 31) {
        stack_error_ = true;
        return;
    }
    position_ = position_stack_[position_sp_];
    direction_ = direction_stack_[position_sp_];
    direction_follows_ = false;
    clip_dirty_ = true;
}

void Geometry::matrix_store(u32 param) {
    if (mtx_mode_ == 0 || mtx_mode_ == 3) {   // the slot number is ignored
        (mtx_mode_ == 0 ? projection_stack_ : texture_stack_) = current_matrix();
        return;
    }
    const u32 slot = param & 31;
    if (slot == 31) {
        stack_error_ = true;
        return;
    }
    position_stack_[slot] = position_;
    direction_stack_[slot] = direction();
}

void Geometry::matrix_restore(u32 param) {
    if (mtx_mode_ == 0 || mtx_mode_ == 3) {
        current_matrix() = mtx_mode_ == 0 ? projection_stack_ : texture_stack_;
        if (mtx_mode_ == 0) clip_dirty_ = true;
        return;
    }
    const u32 slot = param & 31;
    if (slot == 31) {
        stack_error_ = true;
        return;
    }
    position_ = position_stack_[slot];
    direction_ = direction_stack_[slot];
    direction_follows_ = false;
    clip_dirty_ = true;
}

// ---- vertices and polygons -------------------------------------------------

// The clip matrix, position x projection, brought up to date before a vertex.
void Geometry::update_clip() {
    if (clip_dirty_) {
        clip_ = gx_mul(position_, projection_);
    } else {
        const s32* p = position_.m + 12;
        const s32* q = projection_.m;
#if GX_WIDE
        if (geometry_wide_vertices)
            gx_row_times_wide(p[0], p[1], p[2], p[3], q, clip_.m + 12);
        else
#endif
            for (int j = 0; j < 4; ++j)
                clip_.m[12 + j] = gx_dot4(p[0], q[j], p[1], q[4 + j], p[2], q[8 + j], p[3], q[12 + j]);
    }
    clip_dirty_ = clip_row3_dirty_ = false;
}

// The matrices changed since the last vertex: the clip matrix first.
void Geometry::update_clip_then_vertex(s16 x, s16 y, s16 z) {
    update_clip();
    vertex(x, y, z);
}

void Geometry::vertex(s16 x, s16 y, s16 z) {
    if (clip_dirty_ || clip_row3_dirty_) return update_clip_then_vertex(x, y, z);
    last_[0] = x;
    last_[1] = y;
    last_[2] = z;
#if GX_WIDE
    if (geometry_wide_vertices) return vertex_wide(x, y, z);
#endif
    const s32* c = clip_.m;
    const s32 cx = gx_dot4(x, c[0], y, c[4], z, c[8], ONE, c[12]);
    const s32 cy = gx_dot4(x, c[1], y, c[5], z, c[9], ONE, c[13]);
    const s32 cz = gx_dot4(x, c[2], y, c[6], z, c[10], ONE, c[14]);
    const s32 cw = gx_dot4(x, c[3], y, c[7], z, c[11], ONE, c[15]);
    const int k = prim_count_++;
    GxClipVertex& v = prim_slot(k);
    v.x = cx;
    v.y = cy;
    v.z = cz;
    v.w = cw;
    place_vertex(v, k, gx_outside(cx, cy, cz, cw));
}

#if GX_WIDE
// vertex() on processors with AVX2: the four clip coordinates at once, then the
// six plane tests, in the order of the outside bits (z, y, x, each below -W and
// above W), as one comparison of (-W, z, -W, y, -W, x) with (z, W, y, W, x, W).
__attribute__((target("avx2"))) void Geometry::vertex_wide(s16 x, s16 y, s16 z) {
    const __m256i twice = gx_row_times_avx2_twice(x, y, z, ONE, clip_.m);
    const __m128i v = _mm256_castsi256_si128(twice);
    const int k = prim_count_++;
    GxClipVertex& slot = prim_slot(k);
    static_assert(offsetof(GxClipVertex, x) == 0 && offsetof(GxClipVertex, w) == 12);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&slot.x), v);   // x, y, z, w
    u8 outside;
    if (const s32 cw = _mm_extract_epi32(v, 3); cw == INT32_MIN) {
        outside = gx_outside(slot.x, slot.y, slot.z, cw);   // -W does not fit
    } else {
        const __m256i w = _mm256_shuffle_epi32(twice, 0xFF);
        const __m256i zyx = _mm256_permutevar8x32_epi32(twice, _mm256_setr_epi32(2, 2, 1, 1, 0, 0, 3, 3));
        const __m256i left = _mm256_blend_epi32(zyx, _mm256_sub_epi32(_mm256_setzero_si256(), w), 0x15);
        const __m256i right = _mm256_blend_epi32(zyx, w, 0x2A);
        outside = u8(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(left, right))) & 0x3F);
    }
    place_vertex(slot, k, outside);
}
#endif

// Where vertex k (counted from BEGIN_VTXS) goes. Separate triangles and quads
// collect their vertices in prim_[0-2] or [0-3]. A strip keeps its last two
// vertices in prim_[0-1] and puts the new one in prim_[2] (for a quad strip,
// prim_[2] or [3] by parity).
GxClipVertex& Geometry::prim_slot(int k) {
    return prim_[prim_type_ <= 1 || k < 2 ? k : prim_type_ == 2 ? 2 : 2 + (k & 1)];
}

// Vertex k, its clip coordinates already in V, takes the colour and its outside
// bits; a primitive it completes goes on.
void Geometry::place_vertex(GxClipVertex& v, int k, u8 outside) {
    // The channels are color_'s three low bytes and its top byte is 0: one store
    // puts them and the outside bits in place.
    static_assert(std::endian::native == std::endian::little && offsetof(GxClipVertex, r) == 16 &&
                  offsetof(GxClipVertex, g) == 17 && offsetof(GxClipVertex, b) == 18 && offsetof(GxClipVertex, outside) == 19);
    const u32 tail = color_ | u32(outside) << 24;
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + offsetof(GxClipVertex, r), &tail, sizeof tail);
    if (prim_type_ > 1) return strip_vertex(k);
    if (k < 2 + int(prim_type_)) return;
    prim_count_ = 0;
    // The last vertex of a triangle or quad: as submit_polygon() does, a
    // polygon wholly beyond one plane goes at once.
    const u8 any = prim_[0].outside | prim_[1].outside | prim_[2].outside | outside;
    u8 all = prim_[0].outside & prim_[1].outside & outside;
    if (k == 3) all &= prim_[2].outside;
    if (all) return;
    static constexpr u8 in_order[4] = {0, 1, 2, 3};
    keep_polygon(in_order, k + 1, any);
}

// The strip's vertex k (counted from BEGIN_VTXS) has just been placed.
void Geometry::strip_vertex(int k) {
    if (k < 2) return;
    if (prim_type_ == 2) {   // triangle strip: odd members swap their first two to keep the winding
        static constexpr u8 even[3] = {0, 1, 2}, odd[3] = {1, 0, 2};
        submit_polygon(k & 1 ? odd : even, 3);
        prim_[0] = prim_[1];
        prim_[1] = prim_[2];
    } else if (k & 1) {      // quad strip: quad k is v[2k], v[2k+1], v[2k+3], v[2k+2]
        static constexpr u8 quad[4] = {0, 1, 3, 2};
        submit_polygon(quad, 4);
        prim_[0] = prim_[2];
        prim_[1] = prim_[3];
    }
}

// The polygon of the prim_ vertices order[0], order[1], ... order[count - 1].
// One wholly beyond a clip plane, the common case, is dropped before any other work.
void Geometry::submit_polygon(const u8* order, int count) {
    u8 any = 0, all = 0x3F;
    for (int i = 0; i < count; ++i) {
        any |= prim_[order[i]].outside;
        all &= prim_[order[i]].outside;
    }
    if (all) return;
    keep_polygon(order, count, any);
}

// Culls, clips, maps through the viewport and appends one polygon; any has a
// bit for each plane some vertex lies beyond.
void Geometry::keep_polygon(const u8* order, int count, u8 any) {
    const GxClipVertex* verts[4];
    for (int i = 0; i < count; ++i) verts[i] = &prim_[order[i]];
    // Beyond the far plane: the whole polygon goes unless bit 12 asks for clipping.
    if ((any & 2) && !(attr_ & ATTR_FAR_CLIP)) return;

    // Culling by the winding of the first three vertices; zero area counts as
    // either face. With both faces drawn there is nothing to decide.
    if ((attr_ & (ATTR_FRONT | ATTR_BACK)) != (ATTR_FRONT | ATTR_BACK)) {
        const s64 facing = gx_facing(*verts[0], *verts[1], *verts[2]);
        const u32 wanted = facing > 0 ? ATTR_FRONT : facing < 0 ? ATTR_BACK : ATTR_FRONT | ATTR_BACK;
        if (!(attr_ & wanted)) return;
    }

    if (!any) return append_polygon(verts, count);   // wholly inside: nothing to clip

    GxClipVertex buf[2][CLIP_MAX];
    for (int i = 0; i < count; ++i) buf[0][i] = *verts[i];
    int n = count, cur = 0;
    for (int plane = 0; plane < 6 && n > 0; ++plane) {
        if (!(any & (1u << plane))) continue;   // no vertex beyond this one
        n = gx_clip_plane(buf[cur], n, buf[cur ^ 1], plane);
        cur ^= 1;
    }
    if (n < 3 || n > 10) return;   // outside the view volume, or a prohibited quad
    const GxClipVertex* clipped[10];
    for (int i = 0; i < n; ++i) clipped[i] = &buf[cur][i];
    append_polygon(clipped, n);
}

// Maps a polygon's 3 to 10 vertices through the viewport and appends it to the
// list being built.
void Geometry::append_polygon(const GxClipVertex* const* verts, int n) {
    GxList& list = lists_[building_];
    if (list.poly_count >= u32(GX_MAX_POLYGONS) || list.vert_count + u32(n) > u32(GX_MAX_VERTICES)) {
        regs.disp3dcnt |= DISP3DCNT_RAM_OVERFLOW;
        frame_overflowed_ = true;
        return;
    }
    GxPolygon& poly = list.polys[list.poly_count++];
    poly.first = u16(list.vert_count);
    poly.count = u8(n);
    poly.attr = attr_;
    for (int i = 0; i < n; ++i) list.verts[list.vert_count++] = gx_to_screen(*verts[i], viewport_);
}

// ---- status and frame hand-over --------------------------------------------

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

// ---- repeated frames -----------------------------------------------------------

void Geometry::update_memo_hold() {
    if (recording_ || matching_)
        hold_.fetch_or(HOLD_MEMO, std::memory_order_release);
    else
        hold_.fetch_and(u8(~HOLD_MEMO), std::memory_order_release);
}

void Geometry::write_held(u32 addr, u32 value) {
    if (matching_) {
        if (reference_words_[matched_] == GxWord{addr, value}) {
            if (++matched_ == reference_) repeat_frame();
            return;
        }
        catch_up();
    }
    if (recording_) {
        if (recorded_ < MAX_FRAME_WORDS) {
            frame_words_[recording_into_][recorded_++] = {addr, value};
        } else {
            recording_ = false;   // too long a frame to keep
            update_memo_hold();
        }
    }
    write(addr, value);
}

// SWAP_BUFFERS, stored at its own port, has just run: the frame's words are all in.
void Geometry::frame_end() {
    const bool kept = recording_;
    const bool overflowed = std::exchange(frame_overflowed_, false);
    recording_ = false;
    if (!repeat_frames || (hold_.load(std::memory_order_relaxed) & HOLD_TRACE)) return update_memo_hold();
    const GxEngineState& now = *this;
    const bool as_it_began = now == frame_start_;
    if (kept && as_it_began) {
        // The next frame, starting in this same state, repeats this one if its words are the same.
        reference_words_ = frame_words_[recording_into_];
        recording_into_ = 1 - recording_into_;
        reference_ = recorded_;
        reference_overflowed_ = overflowed;
        matched_ = 0;
        matching_ = true;
    } else {
        recording_ = as_it_began;   // a still frame: keep the next one's words
        recorded_ = 0;
    }
    if (!as_it_began) frame_start_ = now;
    update_memo_hold();
}

// A frame matched its reference to the end: the same list, the same state, and
// the swap parameter the frame before (the reference or a repeat of it) left.
void Geometry::repeat_frame() {
    matched_ = 0;
    frames_repeated_++;
    repeat_list_ = true;
    if (reference_overflowed_) regs.disp3dcnt |= DISP3DCNT_RAM_OVERFLOW;
    hold_.fetch_or(HOLD_SWAP, std::memory_order_release);
}

// The frame differs from its reference after all: the words it matched are
// run now, from the state the reference began in, as they would have been.
void Geometry::catch_up() {
    matching_ = false;
    update_memo_hold();
    const u32 n = matched_;
    matched_ = 0;
    for (u32 i = 0; i < n; ++i) write(reference_words_[i].addr, reference_words_[i].value);
}

// Something outside the command words looks at or changes the engine's state.
void Geometry::stop_memo() {
    if (matching_) catch_up();
    recording_ = false;
    update_memo_hold();
}
