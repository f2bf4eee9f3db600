// videogl.cpp: the projection and camera operations of the 3D library, in fixed point.
#include "source/gl/videogl.h"
#include "platform/platform.h"

void glFrustumf32(f32 left, f32 right, f32 bottom, f32 top, f32 near, f32 far) {
    // Column-major: column 0, column 1, column 2, column 3.
    REG_MTX_MULT_4x4 = u32(divf32(2 * near, right - left));
    REG_MTX_MULT_4x4 = 0;
    REG_MTX_MULT_4x4 = 0;
    REG_MTX_MULT_4x4 = 0;

    REG_MTX_MULT_4x4 = 0;
    REG_MTX_MULT_4x4 = u32(divf32(2 * near, top - bottom));
    REG_MTX_MULT_4x4 = 0;
    REG_MTX_MULT_4x4 = 0;

    REG_MTX_MULT_4x4 = u32(divf32(right + left, right - left));
    REG_MTX_MULT_4x4 = u32(divf32(top + bottom, top - bottom));
    REG_MTX_MULT_4x4 = 0u - u32(divf32(far + near, far - near));
    REG_MTX_MULT_4x4 = 0xFFFFF000;   // -1.0

    REG_MTX_MULT_4x4 = 0;
    REG_MTX_MULT_4x4 = 0;
    REG_MTX_MULT_4x4 = 0u - u32(divf32(2 * mulf32(far, near), far - near));
    REG_MTX_MULT_4x4 = 0;
}

void gluPerspectivef32(int fovy, f32 aspect, f32 zNear, f32 zFar) {
    f32 ymax = mulf32(zNear, TAN_bin[(fovy >> 1) & 511]);
    f32 ymin = -ymax;
    f32 xmin = mulf32(ymin, aspect);   // from ymin, not -xmax: the product rounds down
    f32 xmax = mulf32(ymax, aspect);
    glFrustumf32(xmin, xmax, ymin, ymax, zNear, zFar);
}

void gluPerspective(float fovy, float aspect, float zNear, float zFar) {
    int steps = int(fovy * 512 / 360);   // degrees to steps of the tangent table
    gluPerspectivef32(steps, f32fromfloat(aspect), f32fromfloat(zNear), f32fromfloat(zFar));
}

void gluLookAtf32(f32 eyex, f32 eyey, f32 eyez, f32 lookAtx, f32 lookAty, f32 lookAtz, f32 upx, f32 upy, f32 upz) {
    f32 forward[3] = {f32(u32(eyex) - u32(lookAtx)), f32(u32(eyey) - u32(lookAty)), f32(u32(eyez) - u32(lookAtz))};
    normalizef32(forward);

    f32 up[3] = {upx, upy, upz};
    f32 eye[3] = {eyex, eyey, eyez};
    f32 side[3];
    crossf32(up, forward, side);
    normalizef32(side);

    // The up axis is rebuilt from the normalised forward and side, and not normalised again.
    crossf32(forward, side, up);

    glMatrixMode(GL_MODELVIEW);

    // Rows 0-2 are side, up and forward; column 3 is the translation.
    REG_MTX_MULT_4x3 = u32(side[0]);
    REG_MTX_MULT_4x3 = u32(up[0]);
    REG_MTX_MULT_4x3 = u32(forward[0]);
    REG_MTX_MULT_4x3 = u32(side[1]);
    REG_MTX_MULT_4x3 = u32(up[1]);
    REG_MTX_MULT_4x3 = u32(forward[1]);
    REG_MTX_MULT_4x3 = u32(side[2]);
    REG_MTX_MULT_4x3 = u32(up[2]);
    REG_MTX_MULT_4x3 = u32(forward[2]);
    REG_MTX_MULT_4x3 = 0u - u32(dotf32(eye, side));
    REG_MTX_MULT_4x3 = 0u - u32(dotf32(eye, up));
    REG_MTX_MULT_4x3 = 0u - u32(dotf32(eye, forward));
}
