// geometry/matrices.cpp: the geometry engine's matrices.
//
// Models: matrix modes 0-3 (0 projection, 1 position, 2 position and direction,
// 3 texture) and their stacks; load, multiply, scale and translate with the
// hardware's rounding (64-bit sums of products shifted right by 12, low 32 bits
// kept); MTX_SCALE leaving the direction matrix alone; the stack error; the clip
// matrix, position x projection, worked out again before the next vertex.
//
// Left out: the texture matrix's use (there are no textures); the read-back
// registers of the clip and direction matrices (position_matrix() and
// direction_matrix() show what they would); the matrix commands' timing.
//
// Matrices are m[row * 4 + col] with 12 fraction bits, points row vectors.
//
// Bit layouts used here:
//   MTX_MODE           0-1 mode
//   MTX_POP            0-5 signed count; MTX_STORE/RESTORE 0-4 slot
#include "platform/pc/machine/geometry/geometry.h"

#include "platform/pc/machine/geometry/internal.h"

namespace {

// a x b in the row-vector convention.
GxMatrix gx_mul(const GxMatrix& a, const GxMatrix& b) {
    GxMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = gx_dot4(a.m[i * 4 + 0], b.m[0 + j], a.m[i * 4 + 1], b.m[4 + j],
                                     a.m[i * 4 + 2], b.m[8 + j], a.m[i * 4 + 3], b.m[12 + j]);
    return r;
}

#if GX_WIDE
// The four of gx_row_times_avx2_twice, once.
__attribute__((target("avx2"), always_inline)) inline __m128i gx_row_times_avx2(s32 a0, s32 a1, s32 a2, s32 a3,
                                                                              const s32* m) {
    return _mm256_castsi256_si128(gx_row_times_avx2_twice(a0, a1, a2, a3, m));
}

// The same into out[0-3] (which may be m's row 3).
__attribute__((target("avx2"))) void gx_row_times_wide(s32 a0, s32 a1, s32 a2, s32 a3, const s32* m, s32* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), gx_row_times_avx2(a0, a1, a2, a3, m));
}
#endif

}   // namespace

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
