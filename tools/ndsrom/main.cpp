// main.cpp: the process entry of one tool; CMake names the tool's main function.
#include "tools/ndsrom/tools.h"

int main(int argc, char** argv) { return TOOL_MAIN(argc, argv); }
