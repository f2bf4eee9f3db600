// startup.cpp: the video state the start-up code (crt0.s) leaves for main.
#include "platform/platform.h"

extern "C" void nds_reset_video() { initSystem(); }
