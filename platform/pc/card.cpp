// card.cpp: the memory card is a folder on the PC. Mounting it makes it the
// current directory, once; later calls leave the mount alone.
//
// Until then the current directory is an empty folder that no longer exists:
// a file opened by a bare name fails there, as it does on a handheld with no
// card, instead of landing wherever the process was started.
//
// A file is replaced as every output of the PC build is (host_io/output_file.h):
// the scratch file is made exclusively under a fresh name of its own beside the
// file (never through a link, never over anything that exists, so two runs on
// one folder never share it), it takes the file's permissions, and a symbolic
// link at the file's name is followed and kept. On the handheld the scratch
// file has an 8.3 name instead (platform/nds/card_file.cpp).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/pc/host.h"
#include "platform/pc/host_io/output_file.h"
#include "platform/pc/host_io/report.h"
#include "platform/platform.h"

namespace {
std::string card_dir = "card";
bool mounted = false;
OutputFile replacement;   // the one file being replaced, between begin and end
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
        report("cannot mount the card folder " + shown(card_dir));
        return false;
    }
    mounted = true;
    return true;
}

FILE* cardBeginReplace(const char* filename) {
    std::string error;
    if (replacement.stream || !mounted || !open_output(filename, replacement, error)) return nullptr;
    return replacement.stream;
}

void cardEndReplace(FILE* file, bool written) {
    if (!file || file != replacement.stream) return;
    std::string error;
    if (written && close_output(replacement, error) && commit_outputs({&replacement}, error)) return;
    discard_output(replacement);
}
