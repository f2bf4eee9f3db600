// tour.cpp: about twenty seconds of virtual time that turn the camera, move
// the target across and off the grid and back, and press START once; it
// leaves card/shot.bmp and out/top.png, out/bottom.png.
#include "platform/pc/frontend/tour.h"

#include <sys/stat.h>

#include "platform/pc/host_io/report.h"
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

// A file's identity (st_ino 0 when there is none): a file saved again is a new one.
static struct stat file_id(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) st = {};
    return st;
}

int run_tour(SessionConfig config, int (*program_main)()) {
    std::string error;
    if (config.keys.ranges.empty() && !parse_key_script(TOUR_SCRIPT, "tour", config.keys, error)) {
        report(error);
        return 1;
    }
    if (config.frames == 0) config.frames = 1200;
    if (config.png_dir.empty()) config.png_dir = "out";
    if (const int status = ready_outputs(config, error)) {
        report(error);
        return status;
    }
    const std::string shot = config.card_dir + "/" + config.screenshot_name;
    const struct stat before = file_id(shot);
    const int status = finish_session(start_session(config, program_main, MachineHooks{}));
    const struct stat after = file_id(shot);
    const bool shot_saved = after.st_ino != 0 && (after.st_ino != before.st_ino || after.st_dev != before.st_dev);
    if (status == 0 && !stop_signal())
        report("no window; a headless tour of " + std::to_string(config.frames) + " frames wrote " +
               (shot_saved ? shot + ", " : "") + config.png_dir + "/top.png and " + config.png_dir + "/bottom.png");
    return status;
}
