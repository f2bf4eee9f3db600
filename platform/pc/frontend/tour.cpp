// tour.cpp: about twenty seconds of virtual time that turn the camera, move
// the target across and off the grid and back, and press START once; it
// leaves card/shot.bmp and out/top.png, out/bottom.png.
#include "platform/pc/frontend/tour.h"

#include "platform/pc/frontend/report.h"
#include "platform/pc/frontend/stop_signals.h"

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
        report(error);
        return 1;
    }
    if (config.frames == 0) config.frames = 1200;
    if (config.png_dir.empty()) config.png_dir = "out";
    if (!prepare_outputs(config, error)) {
        report(error);
        return 1;
    }
    const int status = finish_session(start_session(config, program_main, MachineHooks{}));
    if (status == 0 && !stop_signal())
        report("no window; a headless tour of " + std::to_string(config.frames) + " frames wrote " + config.card_dir + "/" +
               config.screenshot_name + ", " + config.png_dir + "/top.png and " + config.png_dir + "/bottom.png");
    return status;
}
