// tools.h: the three host tools of the handheld build, each a main function
// of its own so that the tests can run them in-process.
//   ndspack      packs the two CPUs' binaries into a ROM image (rom.h)
//   keytable     turns a key script into a table for the handheld build (key_table.h)
//   screencheck  compares the emulator's screens with the PC build's (screen_check.h)
#pragma once

int ndspack_main(int argc, char** argv);
int keytable_main(int argc, char** argv);
int screencheck_main(int argc, char** argv);
