// compose2d.cpp: the two 2D engines' pictures.
//
// Engine A: display mode 1 with BG0 on and BG0 set to 3D shows the 3D picture
// (6-bit channels, their top five bits kept) wherever its alpha is not 0, and
// the backdrop (BG palette entry 0) elsewhere. Engine B: display mode 1 with
// BG0 on shows BG0 as a text background from its VRAM: 32 x 32 map entries
// (bits 0-9 tile, 10 h-flip, 11 v-flip, 12-15 palette bank), 4-bpp tiles of
// 32 bytes (low nibble the left pixel) or 8-bpp tiles of 64 bytes; colour 0 is
// transparent and shows the backdrop. Display mode 0 or forced blank shows
// white; LCDs off show black. Master brightness (held_registers.h) then moves
// each engine's screen towards white (mode 1) or black (mode 2) by factor/16,
// after engine A's picture has been taken for a capture.
// Not modelled: BG1-3, sprites, windows, scrolling, mosaic, blending,
// extended palettes, display modes 2 and 3.
#include <cstring>

#include "platform/pc/machine/machine.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {
constexpr u16 WHITE = 0x7FFF;

bool shows_graphics(u32 dispcnt) { return ((dispcnt >> 16) & 3) == 1 && !(dispcnt & 0x80); }

void fill(Screen& out, u16 colour) {
    for (auto& row : out)
        for (auto& p : row) p = colour;
}

// A channel's top five bits: the renderer's channels have six.
u16 to_15bit(const Pixel3D& p) { return u16((p.r >> 1 & 31) | (p.g >> 1 & 31) << 5 | (p.b >> 1 & 31) << 10); }

// The 3D picture as engine A shows it: each channel's top five bits, or the
// backdrop where alpha is 0.
void convert_pixels(const Pixel3D* pic, u16 backdrop, u16* dst) {
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) dst[i] = pic[i].a ? to_15bit(pic[i]) : backdrop;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with AVX2, eight pixels at a time: each 16-bit half of a pixel
// shifted right by one and masked to the channels' top five bits, then red +
// 32 green and 32 blue as two 16-bit sums (vpmaddubsw) and those as red + 32
// green + 1024 blue (vpmaddwd); the backdrop where alpha is 0.
__attribute__((target("avx2"), always_inline)) inline __m256i convert_eight(const Pixel3D* p, __m256i rear) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i top5 = _mm256_and_si256(_mm256_srli_epi16(x, 1), _mm256_set1_epi8(31));
    const __m256i weights = _mm256_set1_epi32(0x00202001);   // red 1, green 32, blue 32, alpha 0
    const __m256i c = _mm256_madd_epi16(_mm256_maddubs_epi16(top5, weights), _mm256_set1_epi32(0x00200001));
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(x, _mm256_set1_epi32(s32(0xFF000000u))), _mm256_setzero_si256());
    return _mm256_blendv_epi8(c, rear, clear);
}

__attribute__((target("avx2"))) void convert_pixels_avx2(const Pixel3D* pic, u16 backdrop, u16* dst) {
    const __m256i rear = _mm256_set1_epi32(backdrop);
    for (int i = 0; i < SCREEN_W * SCREEN_H; i += 16) {
        // Packing takes pixels 0-3 and 8-11 into the low half, 4-7 and 12-15 into the high one.
        const __m256i packed = _mm256_packus_epi32(convert_eight(pic + i, rear), convert_eight(pic + i + 8, rear));
        const __m256i sixteen = _mm256_permute4x64_epi64(packed, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), sixteen);
    }
}
const bool HAVE_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

void apply_master_brightness(Screen& out, u16 bright) {
    const u32 mode = bright >> 14, factor = (bright & 31) < 16 ? bright & 31 : 16;
    if ((mode != 1 && mode != 2) || factor == 0) return;
    for (auto& row : out)
        for (auto& p : row) {
            u16 c = 0;
            for (u32 shift = 0; shift < 15; shift += 5) {
                const u32 v = (p >> shift) & 31;
                const u32 moved = mode == 1 ? v + ((31 - v) * factor >> 4) : v - (v * factor >> 4);
                c = u16(c | moved << shift);
            }
            p = c;
        }
}

void convert_3d_picture(const Pixel3D* pic, u16 backdrop, u16* dst) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (HAVE_AVX2) return convert_pixels_avx2(pic, backdrop, dst);
#endif
    convert_pixels(pic, backdrop, dst);
}
}

void Machine::compose_engine_a(Screen& out) {
    const u32 dispcnt = video.dispcnt_a;
    if (!shows_graphics(dispcnt)) return fill(out, WHITE);
    u16 backdrop;
    {
        std::lock_guard guard(vram.lock);
        backdrop = vram.palette[0][0] & 0x7FFF;
    }
    const bool bg0_3d = (dispcnt & 0x108) == 0x108;
    if (!bg0_3d) return fill(out, backdrop);
    // Converted from the kept 3D picture every time: that costs about what
    // copying a kept conversion would, and writes half as many bytes.
    convert_3d_picture(&picture_3d()[0][0], backdrop, &out[0][0]);
}

void Machine::compose_engine_b(Screen& out) {
    const u64 changes = vram.changes;
    if (changes == engine_b_changes_) {
        std::memcpy(out, engine_b_, sizeof engine_b_);
        return;
    }
    compose_engine_b_anew(engine_b_);
    engine_b_changes_ = changes;
    std::memcpy(out, engine_b_, sizeof engine_b_);
}

void Machine::compose_engine_b_anew(Screen& out) {
    const u32 dispcnt = video.dispcnt_b;
    if (!shows_graphics(dispcnt)) return fill(out, WHITE);
    std::lock_guard guard(vram.lock);
    const u16* pal = vram.palette[2];
    const u16 backdrop = pal[0] & 0x7FFF;
    const u16* mem = vram.sub_bg();
    if (!(dispcnt & 0x100) || !mem) return fill(out, backdrop);

    const u16 cnt = video.bg0cnt_b;
    const u32 tile_base = ((cnt >> 2) & 15) * 0x4000;
    const u32 map_base = ((cnt >> 8) & 31) * 0x800;
    const bool bpp8 = cnt & 0x80;
    const u8* bytes = reinterpret_cast<const u8*>(mem);
    constexpr u32 BANK_BYTES = VRAM_BANK_WORDS * 2;
    // Tile by tile: one map entry gives eight pixels of each of its eight rows.
    for (int ty = 0; ty < SCREEN_H / 8; ty++) {
        for (int tx = 0; tx < SCREEN_W / 8; tx++) {
            const u16 entry = mem[(map_base / 2 + u32(ty) * 32 + u32(tx)) % VRAM_BANK_WORDS];
            const u32 tile = entry & 0x3FF;
            const u32 bank = u32(entry >> 12) * 16;
            for (u32 r = 0; r < 8; r++) {
                const u32 row = (entry & 0x800) ? 7 - r : r;
                u16* out_row = &out[ty * 8 + int(r)][tx * 8];
                for (u32 c = 0; c < 8; c++) {
                    const u32 col = (entry & 0x400) ? 7 - c : c;
                    u32 index;
                    if (bpp8) {
                        index = bytes[(tile_base + tile * 64 + row * 8 + col) % BANK_BYTES];
                    } else {
                        const u8 pair = bytes[(tile_base + tile * 32 + row * 4 + col / 2) % BANK_BYTES];
                        const u32 nibble = (col & 1) ? pair >> 4 : pair & 15;
                        index = nibble ? bank + nibble : 0;
                    }
                    out_row[c] = index ? pal[index] & 0x7FFF : backdrop;
                }
            }
        }
    }
}

void Machine::compose_screens(Screen& top, Screen& bottom) {
    if (!(video.powcnt1 & 1)) {
        fill(top, 0);
        fill(bottom, 0);
        return;
    }
    const bool a_on_top = video.engine_a_on_top();
    compose_engine_a(a_on_top ? top : bottom);
    compose_engine_b(a_on_top ? bottom : top);
    apply_master_brightness(a_on_top ? top : bottom, held.master_bright(false));
    apply_master_brightness(a_on_top ? bottom : top, held.master_bright(true));
}

u32 Machine::compose_changed_screens(Screen& top, Screen& bottom) {
    const u16 powcnt1 = video.powcnt1;
    const u32 dispcnt_a = video.dispcnt_a, dispcnt_b = video.dispcnt_b;
    const bool on = powcnt1 & 1;
    // Engine A's 3D picture is brought up to date first: its render count is one of its inputs.
    if (on && shows_graphics(dispcnt_a) && (dispcnt_a & 0x108) == 0x108) picture_3d();
    const u64 changes = vram.changes;
    const ScreenInputs a{powcnt1, dispcnt_a, changes, renders_}, b{powcnt1, dispcnt_b, changes, 0};
    const bool a_on_top = video.engine_a_on_top();
    Screen* const out[2] = {&top, &bottom};
    u32 written = 0;
    for (int i = 0; i < 2; i++) {
        const bool engine_a = (i == 0) == a_on_top;
        const ScreenInputs& now = engine_a ? a : b;
        if (composed_once_ && now == composed_inputs_[i]) continue;
        if (!on)
            fill(*out[i], 0);
        else if (engine_a)
            compose_engine_a(*out[i]);
        else
            compose_engine_b(*out[i]);
        if (on) apply_master_brightness(*out[i], held.master_bright(!engine_a));
        composed_inputs_[i] = now;
        written |= 1u << i;
    }
    composed_once_ = true;
    return written;
}
