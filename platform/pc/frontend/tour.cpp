// tour.cpp: about twenty seconds of virtual time that turn the camera, move
// the target across and off the grid and back, and press START once; it
// leaves card/shot.bmp and out/top.png, out/bottom.png.
#include "platform/pc/frontend/tour.h"

#include <cstdio>

static const char* const TOUR_SCRIPT = R"(# the tour
0-89      L
90-129    RIGHT
130-219   DOWN+L
220-299   RIGHT
300-420   UP
421-480   LEFT+R
481-599   LEFT
600-719   DOWN
720-839   R
840       START
841-1000  L
1001-1100 UP+RIGHT
1101-1196 L
)";

int run_tour(SessionConfig config, int (*program_main)()) {
    std::string error;
    if (config.keys.ranges.empty() && !parse_key_script(TOUR_SCRIPT, "tour", config.keys, error)) {
        std::fprintf(stderr, "blockworld: %s\n", error.c_str());
        return 1;
    }
    if (config.frames == 0) config.frames = 1200;
    if (config.png_dir.empty()) config.png_dir = "out";
    if (!prepare_outputs(config, error)) {
        std::fprintf(stderr, "blockworld: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "blockworld: no window; a headless tour of %llu frames\n",
                 static_cast<unsigned long long>(config.frames));
    const int status = finish_session(start_session(config, program_main, MachineHooks{}));
    if (status == 0)
        std::fprintf(stderr, "blockworld: wrote %s/shot.bmp, %s/top.png and %s/bottom.png\n", config.card_dir.c_str(),
                     config.png_dir.c_str(), config.png_dir.c_str());
    return status;
}
