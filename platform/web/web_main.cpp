// web_main.cpp: the browser's front end. The process's main reads the page's
// settings, builds the machine on the virtual clock and runs the program's
// own main (blockworld_main) on the page's thread. Each blank wait of the
// program yields to the browser: the page (page.js) waits until the next
// blank is due at 59.8261 a second, or until the tab is shown again, and
// hands back the buttons held. Time in the machine moves only there, so a key
// script given to the page draws the same frames as the headless PC build.
//
// The wait is a suspension of the C++ stack (Asyncify): the program keeps its
// own never-ending loop. Only the calls from main down to the page's wait are
// instrumented (the list in CMakeLists.txt), so the frame's work runs at full
// speed.
//
// A pass is one turn of the program's loop, counted as the PC session counts
// them (session.h): the buttons of pass k are set as its wait begins, and a
// run of N passes ends as pass N's wait begins, the frame of pass N-1 on
// screen. START read in pass k is known as pass k+1's wait begins: the page
// then keeps the card in the browser's storage.
//
// Left out: the real-time clock and its thread (the page keeps the time), the
// PC's outputs (PNG, trace, console file), stalls and signals.
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/host.h"
#include "platform/pc/host_io/report.h"
#include "platform/pc/machine/machine.h"
#include "platform/web/web_screens.h"

int blockworld_main();

// The page's side (page.js), reached through Module.
EM_JS(char*, page_setting, (const char* name), {
    const text = Module.setting(UTF8ToString(name));
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
EM_JS(void, page_refuse, (const char* message), { Module.refuse(UTF8ToString(message)); });
EM_JS(void, page_card_written, (), { Module.cardWritten(); });
EM_JS(void, page_stopped, (double passes), { Module.stopped(passes); });
EM_ASYNC_JS(int, page_wait_blank, (), { return await Module.waitBlank(); });
EM_ASYNC_JS(void, page_wait_forever, (), { await new Promise(() => {}); });

// emscripten starts the process with a file-creation mask of 0777, under
// which every file made (the card's pictures) could be neither read nor
// written again. A process here starts with 022, as on Linux: set before any
// other static initialiser reads the mask (the output files' does).
__attribute__((constructor(101))) static void usual_file_creation_mask() { umask(022); }

namespace {
constexpr u32 START_BIT = 1u << 3;

struct WebRun {
    KeyScript keys;
    u64 frames = 0;          // passes to run; 0: until the page is closed
    u32 read_before = 0;     // the buttons the previous pass read
};
WebRun run;

// A setting of the page, or "" when it has none.
std::string setting(const char* name) {
    char* text = page_setting(name);
    if (!text) return "";
    std::string out(text);
    std::free(text);
    return out;
}

void on_wait(void*, u64 n) {
    Machine& machine = *g_machine;
    const u64 pass = n - 1;
    if (pass > 0) {
        const u32 read = machine.keys.last_read();
        if (read & ~run.read_before & START_BIT) page_card_written();
        run.read_before = read;
    }
    if (run.frames && pass >= run.frames) {
        present_screens(machine);
        page_stopped(double(pass));
        page_wait_forever();
    }
    machine.keys.set_held(u32(page_wait_blank()));
    if (!run.keys.ranges.empty()) machine.keys.set_scripted(run.keys.held_at(pass));
    present_screens(machine);
}

// The page's settings: a key script and the number of passes to run; false
// with a one-line message for the page when one is wrong.
bool read_settings(std::string& error) {
    const std::string keys = setting("keys");
    if (!keys.empty() && !parse_key_script(keys, "keys", run.keys, error)) return false;
    const std::string frames = setting("frames");
    if (!frames.empty() && (!parse_whole(frames, MAX_PASSES, run.frames) || run.frames == 0)) {
        error = "frames: expected a whole number from 1 to " + std::to_string(MAX_PASSES) + ", not '" + shown(frames) + "'";
        return false;
    }
    return true;
}
}

int main() {
    std::string error;
    if (!read_settings(error)) {
        page_refuse(error.c_str());
        return 2;
    }
    static Machine machine(ClockMode::Virtual);
    g_machine = &machine;
    machine.hooks = MachineHooks{nullptr, on_wait, nullptr};
    host_set_card_dir("/card");
    host_set_console_echo(true);
    host_run_program(blockworld_main);
}
