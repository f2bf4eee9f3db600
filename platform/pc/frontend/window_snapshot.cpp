// window_snapshot.cpp: F12's picture of the window: the frame on screen as
// two PNG files, blockworld-screen-NNN-top.png and -bottom.png (NNN from 001,
// the first number with neither file there), in the card folder's parent
// folder, both put in place or neither. Each channel is the screen's 5-bit
// value widened as v << 3 | v >> 2 (see png_out.h).
//
// The message is one line whatever the folder's name: report() escapes its
// control characters.
//
// Left out: the screen's margins and scale in the window; the saved pictures
// are the screens at their own 256 x 192.
#include "platform/pc/frontend/window_snapshot.h"

#include <cstdio>
#include <sys/stat.h>

#include "platform/pc/frontend/png_out.h"
#include "platform/pc/host_io/report.h"

namespace {
bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}
}

void save_screens(const std::string& dir, const Screen& top_screen, const Screen& bottom_screen) {
    for (int n = 1; n < 100000; n++) {
        char name[48];
        std::snprintf(name, sizeof name, "/blockworld-screen-%03d", n);
        const std::string top = dir + name + "-top.png", bottom = dir + name + "-bottom.png";
        if (file_exists(top) || file_exists(bottom)) continue;
        std::string error;
        if (!write_png_pair(top, top_screen, bottom, bottom_screen, error))
            report("F12: " + error);
        else
            report("saved the screens as " + top + " and " + bottom);
        return;
    }
    report("F12: no free name left in " + dir);
}
