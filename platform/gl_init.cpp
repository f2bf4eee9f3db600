#include "platform/gl_state.h"
#include "platform/registers.h"

gl_hidden_globals glGlobalData;
gl_hidden_globals* glGlob = nullptr;

void glInit() {
    glGlob = &glGlobalData;
    glGlobalData = gl_hidden_globals{};

    // Empty the stacks: clear a stack error (which resets the projection
    // stack) and pop the position stack back to its bottom.
    REG_GXSTAT = 1u << 15;
    REG_MTX_MODE = GL_MODELVIEW;
    const u32 level = (REG_GXSTAT >> 8) & 31;
    if (level) REG_MTX_POP = level;

    REG_MTX_MODE = GL_PROJECTION;
    REG_MTX_IDENTITY = 0;
    REG_MTX_MODE = GL_MODELVIEW;
    REG_MTX_IDENTITY = 0;
    REG_MTX_MODE = GL_TEXTURE;
    REG_MTX_IDENTITY = 0;
    REG_SWAP_BUFFERS = 0;

    REG_DISP3DCNT = 0;
    glGlob->clearColor = 0x001F0000;   // black, alpha 31, polygon ID 0
    REG_CLEAR_COLOR = glGlob->clearColor;
    REG_CLEAR_DEPTH = 0x7FFF;
    REG_TEXIMAGE_PARAM = 0;
    REG_POLYGON_ATTR = 0;
    glGlob->matrixMode = GL_TEXTURE;
}
