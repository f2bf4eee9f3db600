// videogl.h: the 3D library's operations, named after their OpenGL 1.x
// counterparts. Each is a short fixed sequence of word writes to the 3D
// engine's ports; nothing is read back except by glEnable.
#pragma once
#include "platform/gl_state.h"
#include "platform/registers.h"
#include "source/gl/fixed.h"

enum GL_GLBEGIN_ENUM : u8 {
    GL_TRIANGLES = 0, GL_QUADS = 1, GL_TRIANGLE_STRIP = 2, GL_QUAD_STRIP = 3,
    GL_TRIANGLE = 0, GL_QUAD = 1,
};

typedef u16 rgb;
constexpr rgb RGB15(u32 r, u32 g, u32 b) { return rgb(r | g << 5 | b << 10); }

// Polygon attribute fields
constexpr u32 POLY_ALPHA(u32 n) { return n << 16; }
constexpr u32 POLY_CULL_NONE = 3 << 6;   // draw back and front faces
constexpr u32 POLY_LIGHTS_012 = 7;

// 3D display control bits
constexpr int GL_TEXTURE_2D = 1 << 0;
constexpr int GL_ANTIALIAS = 1 << 4;

inline void glEnable(int bits) { REG_DISP3DCNT |= u16(bits); }

inline void glClearColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) {
    glGlob->clearColor = (glGlob->clearColor & 0xFFE08000) | (red & 31u) | (green & 31u) << 5 |
                         (blue & 31u) << 10 | (alpha & 31u) << 16;
    REG_CLEAR_COLOR = glGlob->clearColor;
}

inline void glClearPolyID(uint8 ID) {
    glGlob->clearColor = (glGlob->clearColor & 0xC0FFFFFF) | (ID & 63u) << 24;
    REG_CLEAR_COLOR = glGlob->clearColor;
}

inline void glClearDepth(fixed12d3 depth) { REG_CLEAR_DEPTH = depth; }

inline void glViewport(uint8 x1, uint8 y1, uint8 x2, uint8 y2) {
    REG_VIEWPORT = u32(x1) | u32(y1) << 8 | u32(x2) << 16 | u32(y2) << 24;
}

inline void glMatrixMode(GL_MATRIX_MODE_ENUM mode) { REG_MTX_MODE = mode; }
inline void glLoadIdentity() { REG_MTX_IDENTITY = 0; }
inline void glPolyFmt(uint32 params) { REG_POLYGON_ATTR = params; }

inline void glTranslatef32(f32 x, f32 y, f32 z) {
    REG_MTX_TRANS = u32(x);
    REG_MTX_TRANS = u32(y);
    REG_MTX_TRANS = u32(z);
}
inline void glTranslatef(float x, float y, float z) {
    glTranslatef32(f32fromfloat(x), f32fromfloat(y), f32fromfloat(z));
}

// Each 8-bit level keeps its top five bits.
inline void glColor3b(uint8 red, uint8 green, uint8 blue) { REG_COLOR = RGB15(red >> 3, green >> 3, blue >> 3); }
inline void glColor3f(float r, float g, float b) { glColor3b(uint8(r * 255), uint8(g * 255), uint8(b * 255)); }

inline void glBegin(GL_GLBEGIN_ENUM mode) { REG_BEGIN_VTXS = mode; }
inline void glEnd() { REG_END_VTXS = 0; }

inline void glVertex3v16(v16 x, v16 y, v16 z) {
    REG_VTX_16 = u32(u16(y)) << 16 | u16(x);
    REG_VTX_16 = u16(z);
}
inline void glVertex3f(float x, float y, float z) { glVertex3v16(v16fromfloat(x), v16fromfloat(y), v16fromfloat(z)); }

inline void glFlush(uint32 mode) { REG_SWAP_BUFFERS = mode; }

// Multiplies the current matrix by the frustum; sends no matrix mode.
void glFrustumf32(f32 left, f32 right, f32 bottom, f32 top, f32 near, f32 far);
// fovy is the full vertical field of view in steps of 1/512 of a circle.
void gluPerspectivef32(int fovy, f32 aspect, f32 zNear, f32 zFar);
// fovy in degrees.
void gluPerspective(float fovy, float aspect, float zNear, float zFar);
void gluLookAtf32(f32 eyex, f32 eyey, f32 eyez, f32 lookAtx, f32 lookAty, f32 lookAtz, f32 upx, f32 upy, f32 upz);
