// pc_main.cpp: the PC side of the scene program (program.h), headless.
//   scenes --seed S --count N --png DIR   runs scenes S to S + N - 1 on the
//                                         machine model and writes each one's
//                                         top screen as DIR/SEED.png, and
//                                         the map of its pixels where melonDS
//                                         is known to draw otherwise than the
//                                         handheld as DIR/SEED-excused.png
//   scenes --seed S --count N --list      prints "SEED CLASS AA" for each
//                                         (AA "aa" or "no-aa"); with --png too,
//                                         both
// Each scene is held for one frame here (the handheld's ROM holds them longer);
// the picture written is the frame after the scene's swap, composed as the
// front end composes it.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc/frontend/png_out.h"
#include "platform/pc/frontend/session.h"
#include "platform/pc/host_io/arguments.h"
#include "platform/pc/host_io/output_file.h"
#include "platform/pc/host_io/report.h"
#include "platform/pc/machine/panic.h"
#include "scenes/program.h"

int scenes_main();

namespace {
void complain(const std::string& message) { std::fprintf(stderr, "scenes: %s\n", shown(message).c_str()); }

// Decimal digits only, up to max.
bool parse_number(const std::string& text, u64 max, u64& out) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::strtoull(text.c_str(), nullptr, 10);
    return out <= max;
}

struct Writer {
    std::string dir;
    u32 first = 0;
    u32 written = 0;   // scenes whose picture is written
    std::string error;
};

// At each frame: a scene swapped since the last picture is on screen now.
void on_frame(void* ctx) {
    Writer& w = *static_cast<Writer*>(ctx);
    const u32 sent = scenes_sent;
    if (sent == w.written || g_machine->gx.swap_pending() || !w.error.empty()) return;
    static Screen top, bottom;
    static Excused excused[SCREEN_H][SCREEN_W];
    g_machine->compose_screens(top, bottom);
    g_machine->excused_3d(excused);
    const std::string path = w.dir + "/" + std::to_string(w.first + sent - 1);
    OutputFile file, map;
    std::string error;
    if (!open_output(path + ".png", file, error) || !write_png(file, top, error) ||
        !open_output(path + "-excused.png", map, error) || !write_excused_png(map, excused, error) ||
        !commit_outputs({&file, &map}, error)) {
        discard_outputs({&file, &map});
        w.error = error;
    }
    w.written = sent;
}

void print_scene(const TestScene& s) {
    std::printf("  rear plane: colour 0x%04X, depth 0x%04X\n", s.clear_color & 0x7FFF, s.clear_depth);
    for (u32 i = 0; i < s.count; i++) {
        const ScenePolygon& p = s.polys[i];
        std::printf("  %2u %s attr 0x%08X:", i, p.count == 4 ? "quad" : "tri ", p.attr);
        for (u32 j = 0; j < p.count; j++) {
            const SceneVertex& v = p.v[j];
            const double w = v.w;
            std::printf(" (%g, %g, %.4f, w %g, 0x%04X)", 128 + 128 * v.x / w, 96 - 96 * v.y / w, v.z / w, w / 4096, v.color);
        }
        std::printf("\n");
    }
}

bool ready_dir(std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 && (errno != ENOENT || mkdir(dir.c_str(), 0777) != 0)) {
        complain(dir + ": cannot create: " + std::strerror(errno));
        return false;
    }
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode) || access(resolved, W_OK | X_OK) != 0) {
        complain(dir + ": not a writable folder");
        return false;
    }
    dir = resolved;
    return true;
}

int run(u32 first, u32 count, const std::string& png_dir) {
    Writer writer;
    writer.dir = png_dir;
    if (!ready_dir(writer.dir)) return 1;
    writer.first = first;
    scene_run.seed = first;
    scene_run.count = count;
    scene_run.hold = 1;
    scene_run.lead_in = 0;
    scenes_sent = 0;
    SessionConfig config;
    config.frames = count;   // one pass a scene; the run stops as the pass after the last begins
    config.echo = false;
    config.card_dir = writer.dir;   // never used: the program has no files
    const int status = finish_session(start_session(config, scenes_main, MachineHooks{&writer, nullptr, on_frame}));
    if (!writer.error.empty()) {
        complain(writer.error);
        return 1;
    }
    if (status == 0 && writer.written != count) {
        complain("only " + std::to_string(writer.written) + " of " + std::to_string(count) + " scenes were shown");
        return 1;
    }
    return status;
}
}

int main(int argc, char** argv) {
    on_hw_panic(remove_temporaries);
    std::string seed_text = "1", count_text = "200", png_dir;
    bool list = false, dump = false;
    CLI::App app{"scenes: generated test scenes of the 3D rendering rules (scenes/scene.h), run on the machine model"};
    app.add_option("--seed", seed_text, "The first scene's seed, 0 to 4294967295 (default 1)")->option_text("S");
    app.add_option("--count", count_text, "Scenes to run, 1 to 100000 (default 200)")->option_text("N");
    app.add_option("--png", png_dir, "Write each scene's top screen as DIR/SEED.png and its map of excused pixels as DIR/SEED-excused.png")->option_text("DIR");
    app.add_flag("--list", list, "Print 'SEED CLASS aa|no-aa' for each scene");
    app.add_flag("--dump", dump, "With --list: also print each polygon, its attributes and its corners as "
                 "screen x, y, depth (Z / W, 1.0 the far plane), W and colour");
    std::string error;
    if (const int status = parse_arguments(app, argc, argv, error); status >= 0) {
        if (status == 2) complain(error + " (see --help)");
        return status;
    }
    u64 seed = 0, count = 0;
    if (!parse_number(seed_text, 0xFFFFFFFFu, seed)) {
        complain("--seed: expected a whole number from 0 to 4294967295, not '" + seed_text + "'");
        return 2;
    }
    if (!parse_number(count_text, 100000, count) || count == 0) {
        complain("--count: expected a whole number from 1 to 100000, not '" + count_text + "'");
        return 2;
    }
    if (dump && !list) {
        complain("--dump goes with --list (see --help)");
        return 2;
    }
    if (!list && png_dir.empty()) {
        complain("give --png DIR, --list or both (see --help)");
        return 2;
    }
    if (list) {
        static TestScene scene;
        for (u64 k = 0; k < count; k++) {
            scene_generate(u32(seed + k), scene);
            std::printf("%u %s %s\n", scene.seed, scene_class_name(scene.cls), scene.antialias ? "aa" : "no-aa");
            if (dump) print_scene(scene);
        }
        if (std::fflush(stdout) != 0) return 1;
    }
    if (png_dir.empty()) return 0;
    const int status = run(u32(seed), u32(count), png_dir);
    std::fflush(nullptr);
    std::_Exit(status);   // the program's thread never returns: end without waiting for it
}
