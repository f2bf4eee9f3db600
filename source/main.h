// main.h: the program's globals and functions, shared by its two files.
#pragma once
#include "platform/types.h"

struct WorldGrid {
    int sX;           // columns in use
    int sY;           // rows in use
    u8 map[20][20];   // map[y][x]: the height of the block on the cell, 0 for floor
};

extern WorldGrid carte;
extern int32 lookX, lookY;     // camera target on the ground (f32, X and Z)
extern int32 angle;            // camera heading in whole degrees, 0 to 360
extern volatile int compteur;      // passes since the last frame-rate sample
extern volatile int Vbl_compteur;  // blanks since the last sample
extern volatile int FPS;           // the latest sample

void LoadWorld();
int DrawGLScene();
void Vbl_func();
void screenshot(const char* filename);
