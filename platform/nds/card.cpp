// card.cpp: the memory card. No card driver is present, so nothing is mounted
// and a file cannot be created: the screenshot finds no card and the demo goes on.
#include "platform/platform.h"

bool fatInitDefault() { return false; }
