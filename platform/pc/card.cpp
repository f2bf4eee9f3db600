// card.cpp: the memory card is a folder on the PC. Mounting it makes it the
// current directory, once; later calls leave the mount alone.
//
// Until then the current directory is an empty folder that no longer exists:
// a file opened by a bare name fails there, as it does on a handheld with no
// card, instead of landing wherever the process was started.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/pc/host.h"
#include "platform/platform.h"

namespace {
std::string card_dir = "card";
bool mounted = false;
}

void host_set_card_dir(const char* absolute_path) { card_dir = absolute_path; }

void host_leave_no_card_mounted() {
    char empty[] = "/tmp/blockworld-no-card-XXXXXX";
    if (mkdtemp(empty) && chdir(empty) == 0) rmdir(empty);
    mounted = false;
}

bool fatInitDefault() {
    if (mounted) return true;
    if (chdir(card_dir.c_str()) != 0) {
        std::fprintf(stderr, "blockworld: cannot mount the card folder %s\n", card_dir.c_str());
        return false;
    }
    mounted = true;
    return true;
}
