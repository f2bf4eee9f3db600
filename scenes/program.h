// program.h: the scene program, which shows one generated scene (scene.h) a
// frame on the top screen, over the same platform layer as the demo, and
// prints "seed N" on the bottom screen's console for each.
//
// Timeline: after start-up the program waits lead_in blanks; then for each k
// from 0 to count - 1 it sends scene seed + k's polygons and a swap, waits for
// the blank (where the swap takes effect), prints the scene's line and waits
// hold - 1 more blanks. Scene k and its line are on screen together in the
// frames after blanks lead_in + k * hold + 1 to lead_in + (k + 1) * hold
// (counting the program's blank waits from 1). After the last scene it keeps
// waiting for blanks, the last scene staying on screen. In melonDS (core
// frames counted as melonds_run.js counts them) scene k shows in frames
// 13 + 4k to 16 + 4k with the ROM's settings.
#pragma once
#include "platform/types.h"
#include "scenes/scene.h"

// The run's settings. The handheld build keeps them in a block that starts
// with the 8 bytes "SCENERUN" so that a test script can patch a copy of the
// ROM for another seed or count (tests/rom/scenes_check.sh); the PC driver sets
// them before the program starts.
struct SceneRun {
    char magic[8];
    u32 seed;      // the first scene's seed
    u32 count;     // scenes shown
    u32 hold;      // blanks each scene is held for, at least 1
    u32 lead_in;   // blanks before the first scene
};
extern volatile SceneRun scene_run;

// Scenes sent and swapped so far; the PC driver writes a scene's picture at
// the blank after this counts it.
extern volatile u32 scenes_sent;

// Sends one scene's polygons and the rendering registers, then the swap.
void scene_draw(const TestScene& scene);
