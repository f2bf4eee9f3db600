// card.cpp: the memory card is a folder on the PC. Mounting it makes it the
// current directory, once; later calls leave the mount alone.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/pc/host.h"
#include "platform/platform.h"

namespace {
std::string card_dir = "card";
bool mounted = false;
}

void host_set_card_dir(const char* absolute_path) { card_dir = absolute_path; }

bool fatInitDefault() {
    if (mounted) return true;
    if (chdir(card_dir.c_str()) != 0) {
        std::fprintf(stderr, "blockworld: cannot mount the card folder %s\n", card_dir.c_str());
        return false;
    }
    mounted = true;
    return true;
}
