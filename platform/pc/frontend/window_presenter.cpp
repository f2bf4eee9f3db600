// window_presenter.cpp: the window's picture. Both screens stacked, the top
// screen above, at a whole-number scale (letterboxed when the window is
// resized), each screen pixel a solid square, no smoothing.
//
// Rendering: SDL's accelerated renderer, unless it turns out to be OpenGL
// drawn in software (a virtual X server, a machine without a GPU): then SDL's
// software renderer, which costs a fraction of it. Without a graphics card at
// all the frame is written straight into the window's own pixels, already
// scaled, and the display is sent only the part of each screen that changed.
//
// Pixels: a screen pixel is 15 bits, red in bits 0-4, green 5-9, blue 10-14;
// the window's are 32 bits, 8 a channel, blue lowest (ARGB8888 or RGB888),
// each channel widened as v << 3 | v >> 2.
//
// Left out: which parts changed (window_frames.cpp works that out) and when
// to draw (the event loop in window.cpp).
#include "platform/pc/frontend/window_presenter.h"

#include <algorithm>
#include <cstring>

namespace {
// Where screen i (0 the top one) lies in the texture and in the window's logical size.
SDL_Rect screen_rect(int i) { return {0, i * SCREEN_H, FRAME_W, SCREEN_H}; }

// Part R of screen I where the frame is drawn at SCALE with its top-left corner at (LEFT, TOP).
SDL_Rect frame_rect(const ScreenRect& r, int i, int left, int top, int scale) {
    return {left + r.x0 * scale, top + (i * SCREEN_H + r.y0) * scale, (r.x1 - r.x0 + 1) * scale, (r.y1 - r.y0 + 1) * scale};
}

// A screen pixel as 32 bits, 8 a channel, blue lowest. 5 bits to 8: the top bits
// repeated below, worked out rather than looked up so the compiler converts
// several pixels at a time.
inline u32 widen_pixel(u32 c) {
    constexpr auto widen = [](u32 v) { return v << 3 | v >> 2; };
    return 0xFF000000u | widen(c & 31) << 16 | widen((c >> 5) & 31) << 8 | widen((c >> 10) & 31);
}

// WIDTH pixels of a screen's row, each S times across (S from 1 to 3 known to
// the compiler, so it writes whole vectors), into OUT; SCALE is S or, with S 0, any.
template <int S> void widen_row(const u16* in, int width, u32* out, int scale) {
    const int s = S ? S : scale;
    for (int x = 0; x < width; x++)
        for (int k = 0; k < s; k++) out[x * s + k] = widen_pixel(in[x]);
}

// The part R of screen I into PIXELS (R's first pixel there, rows PITCH bytes
// apart), each pixel a SCALE x SCALE square.
void widen_screen(const Window& w, int i, const ScreenRect& r, u8* pixels, int pitch, int scale) {
    const Screen& screen = *w.screens[i].front;
    const int width = r.x1 - r.x0 + 1;
    for (int y = r.y0; y <= r.y1; y++) {
        u8* first = pixels + ptrdiff_t(y - r.y0) * scale * pitch;
        u32* out = reinterpret_cast<u32*>(first);
        const u16* in = &screen[y][r.x0];
        switch (scale) {
        case 1: widen_row<1>(in, width, out, 1); break;
        case 2: widen_row<2>(in, width, out, 2); break;
        case 3: widen_row<3>(in, width, out, 3); break;
        default: widen_row<0>(in, width, out, scale); break;
        }
        for (int k = 1; k < scale; k++) std::memcpy(first + ptrdiff_t(k) * pitch, first, size_t(width) * scale * 4);
    }
}
}

void upload(Window& w) {
    for (int i = 0; i < 2; i++) {
        const ScreenRect& r = w.to_draw[i];
        if (r.empty()) continue;
        const SDL_Rect rect = frame_rect(r, i, 0, 0, 1);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(w.texture, &rect, &pixels, &pitch) != 0) return;
        widen_screen(w, i, r, static_cast<u8*>(pixels), pitch, 1);
        SDL_UnlockTexture(w.texture);
    }
}

namespace {
// Draws the parts of the screens still to draw, or everything with black
// margins, straight into the window's pixels at the largest whole scale that
// fits, centred, and sends the display just what was drawn. False if the
// window's pixels are not to be had.
bool draw_direct(Window& w, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);   // made anew after a resize
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    const int scale = std::max(1, std::min(surface->w / FRAME_W, surface->h / FRAME_H));
    const int left = std::max(0, (surface->w - FRAME_W * scale) / 2), top = std::max(0, (surface->h - FRAME_H * scale) / 2);
    if (whole) {
        if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return false;
        w.to_draw[0] = w.to_draw[1] = ScreenRect::whole();
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    SDL_Rect drawn[2];
    int count = 0;
    for (int i = 0; i < 2; i++) {
        const ScreenRect& r = w.to_draw[i];
        if (r.empty()) continue;
        // A window held smaller than the frame (by a window manager) gets only the screens that fit.
        if (left + FRAME_W * scale > surface->w || top + (i + 1) * SCREEN_H * scale > surface->h) continue;
        drawn[count] = frame_rect(r, i, left, top, scale);
        u8* pixels = static_cast<u8*>(surface->pixels) + ptrdiff_t(drawn[count].y) * surface->pitch +
                     ptrdiff_t(drawn[count].x) * 4;
        widen_screen(w, i, r, pixels, surface->pitch, scale);
        count++;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) return SDL_UpdateWindowSurface(w.window) == 0;
    return count == 0 || SDL_UpdateWindowSurfaceRects(w.window, drawn, count) == 0;
}

// Whether the renderer is OpenGL drawn by the CPU (Mesa's llvmpipe, softpipe or swrast).
bool software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned GL_RENDERER_NAME = 0x1F01;   // GL_RENDERER
    const char* name = get_string ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)) : nullptr;
    if (!name) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software)) return true;
    return false;
}
}

bool open_window(Window& w, int scale) {
    w.window = SDL_CreateWindow("blockworld", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, FRAME_W * scale,
                                FRAME_H * scale, SDL_WINDOW_RESIZABLE);
    if (!w.window) return false;
    SDL_SetWindowMinimumSize(w.window, FRAME_W, FRAME_H);
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    SDL_RendererInfo chosen{};
    const bool software = !w.renderer || software_gl(w.renderer) ||
                          (SDL_GetRendererInfo(w.renderer, &chosen) == 0 && (chosen.flags & SDL_RENDERER_SOFTWARE));
    if (software) {
        if (w.renderer) SDL_DestroyRenderer(w.renderer);
        w.renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");   // nor for the window's own pixels
        // The window's own pixels, where they are 32-bit with blue lowest.
        const Uint32 format = SDL_GetWindowPixelFormat(w.window);
        if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && SDL_GetWindowSurface(w.window)) {
            w.direct = true;
            return (w.frame_event = SDL_RegisterEvents(1)) != Uint32(-1);
        }
    }
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) return false;
    SDL_RendererInfo info{};
    w.keeps_picture = SDL_GetRendererInfo(w.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (SDL_RenderSetLogicalSize(w.renderer, FRAME_W, FRAME_H) != 0) return false;
    if (SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE) != 0) return false;
    // The frame is opaque: no blending, and the window's own format where it is
    // the same 32-bit layout, so presenting is a plain scaled copy.
    const Uint32 format = SDL_GetWindowPixelFormat(w.window) == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    w.texture = SDL_CreateTexture(w.renderer, format, SDL_TEXTUREACCESS_STREAMING, FRAME_W, FRAME_H);
    if (!w.texture || SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE) != 0) return false;
    w.frame_event = SDL_RegisterEvents(1);
    return w.frame_event != Uint32(-1);
}

// Shows the frame: the screens in SCREENS, or everything, the margins cleared,
// when the window was exposed or resized or the renderer does not keep its picture.
// False if the window's own pixels could not be drawn.
bool present(Window& w, bool whole, u32 screens) {
    if (w.direct) return draw_direct(w, whole);
    if (whole || !w.keeps_picture) {
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    } else {
        for (int i = 0; i < 2; i++) {
            const SDL_Rect rect = screen_rect(i);
            if (screens >> i & 1) SDL_RenderCopy(w.renderer, w.texture, &rect, &rect);
        }
    }
    SDL_RenderPresent(w.renderer);
    return true;
}

void close_presenter(Window& w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
}
