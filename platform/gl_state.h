// gl_state.h: the 3D library's one state record and its reset.
#pragma once
#include "platform/types.h"

enum GL_MATRIX_MODE_ENUM : u8 { GL_PROJECTION = 0, GL_POSITION = 1, GL_MODELVIEW = 2, GL_TEXTURE = 3 };

struct gl_hidden_globals {
    GL_MATRIX_MODE_ENUM matrixMode;   // not updated by glMatrixMode
    uint32 clearColor;                // the clear-colour word as last sent
    uint32 textures[2048];            // texture bookkeeping, unused by the program
    uint32 activeTexture;
    u32* nextBlock;
    uint32 nextPBlock;
    int nameCount;
};

extern gl_hidden_globals glGlobalData;
extern gl_hidden_globals* glGlob;

// Resets the 3D engine and the record: identity matrices, empty stacks, a
// flush, display control 0, clear colour black with alpha 31 and polygon ID 0
// (copy 0x001F0000), clear depth 0x7FFF, texture and polygon attributes 0,
// GL_TEXTURE left current.
void glInit();
