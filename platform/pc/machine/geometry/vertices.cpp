// geometry/vertices.cpp: the geometry engine's vertices and primitives.
//
// Models: a vertex's clip coordinates, (x, y, z, 1) x clip matrix, and the clip
// planes it lies beyond; its colour; triangles, quads and both strips assembled
// from the vertices since BEGIN_VTXS, a strip's odd triangles turned round to
// keep their winding; a polygon wholly beyond one clip plane dropped at once.
// The rest of a polygon's way (culling, clipping, the viewport, the list) is
// polygons.cpp's.
//
// Left out: normals, texture coordinates and lighting of vertices. Strip members
// are stored with their own copies of shared vertices, so strips fill vertex RAM
// sooner than on the hardware.
//
// Bit layouts used here:
//   outside bits       0 Z < -W | 1 Z > W | 2 Y < -W | 3 Y > W | 4 X < -W | 5 X > W
//   quad strip         quad k is v[2k], v[2k+1], v[2k+3], v[2k+2]
#include "platform/pc/machine/geometry/geometry.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/pc/machine/geometry/internal.h"

#if GX_WIDE
bool geometry_wide_vertices = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
bool geometry_wide_vertices = false;
#endif

namespace {

// Which planes a vertex lies beyond, one bit per plane.
u8 gx_outside(s32 x, s32 y, s32 z, s32 w) {
    if (w == INT32_MIN) return u8(0x15 | (z > w) << 1 | (y > w) << 3 | (x > w) << 5);   // all below -W = 2^31
    const s32 n = -w;
    return u8((z < n) | (z > w) << 1 | (y < n) << 2 | (y > w) << 3 | (x < n) << 4 | (x > w) << 5);
}

}   // namespace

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
