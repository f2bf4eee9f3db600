// session.cpp: runs the program on its own thread over a fresh machine,
// feeds it scripted buttons and stalls pass by pass, writes the requested
// pictures and texts, and ends the run when the frame budget is spent.
//
// A pass is one turn of the program's frame loop; pass k begins its blank
// wait for the (k+1)th time. The buttons of pass k are set as that wait
// begins, so the program's scan after the blank reads them and the frame it
// draws next (pass k+1) shows their effect. A run of N passes ends when the
// program begins pass N's wait: the frame of pass N-1 is on screen and pass
// N-1's printing and buttons are done. The trace stops as pass N-1's wait
// begins: it holds the start-up and the frames of passes 0 to N-1. A stop
// (stop_session, SIGINT, SIGTERM) makes the pass under way the last.
//
// The buttons the program read in pass k (its scan reads both key registers
// once) are known as pass k+1's wait begins: they feed the record of the keys
// and tell when START asked for a screenshot, whose file is then checked.
#include "platform/pc/frontend/session.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/pc/host_io/output_file.h"
#include "platform/pc/frontend/output_clash.h"
#include "platform/pc/frontend/png_out.h"
#include "platform/pc/host_io/report.h"
#include "platform/pc/frontend/stop_signals.h"
#include "platform/pc/host.h"

class Session {
public:
    SessionConfig config;
    MachineHooks extra;
    std::unique_ptr<Machine> machine;
    std::mutex lock;
    std::condition_variable parked_cv;
    bool parked = false;
    std::atomic<bool> stop_requested{false};
    std::atomic<s64> pending_pass{-1};   // the pass whose frame the next swap shows
    // The program's thread only (and the front end's once it is parked):
    u64 end_pass = ~0ull;                // the first pass not to run
    u64 passes_done = 0;
    OutputFile trace;
    u32 read_before = 0;                 // the buttons the previous pass read
    std::vector<KeyRange> recorded;      // the buttons each pass read
    struct stat shot_before {};          // the screenshot's file as it was (st_ino 0: none)
    bool progress_shown = false;
    // The first output that failed during the run; set under the lock.
    std::atomic<bool> failed{false};
    std::string failure;
};

namespace {
constexpr u32 START_BIT = 1u << 3;

void fail(Session& s, const std::string& error) {
    std::lock_guard guard(s.lock);
    if (s.failure.empty()) s.failure = error;
    s.failed = true;
}

void park(Session& s) {
    {
        std::lock_guard guard(s.lock);
        s.parked = true;
    }
    s.parked_cv.notify_all();
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) pause();
}

std::string numbered(const std::string& dir, u64 frame, const char* screen) {
    char name[64];
    std::snprintf(name, sizeof name, "/%06llu-%s.png", static_cast<unsigned long long>(frame), screen);
    return dir + name;
}

void clear_progress(Session& s) {
    if (s.progress_shown) std::fprintf(stderr, "\r\033[K");
    s.progress_shown = false;
}

void show_progress(Session& s, u64 pass) {
    if (!s.config.progress || pass % 30 != 0) return;
    if (s.config.frames)
        std::fprintf(stderr, "\rblockworld: pass %llu of %llu ", static_cast<unsigned long long>(pass),
                     static_cast<unsigned long long>(s.config.frames));
    else
        std::fprintf(stderr, "\rblockworld: pass %llu ", static_cast<unsigned long long>(pass));
    s.progress_shown = true;
}

std::string screenshot_path(const Session& s) { return s.config.card_dir + "/" + s.config.screenshot_name; }

struct stat file_state(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) st = {};
    return st;
}

// A save that worked left a new file (written aside, renamed over the old one).
void check_screenshot(Session& s, u64 pass) {
    const struct stat now = file_state(screenshot_path(s));
    const struct stat& before = s.shot_before;
    const bool saved = now.st_ino != 0 && (now.st_ino != before.st_ino || now.st_dev != before.st_dev ||
                                           now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                                           now.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
    if (!saved) {
        clear_progress(s);
        report("warning: the screenshot of pass " + std::to_string(pass) + " could not be saved as " +
               shown(screenshot_path(s)) + (before.st_ino ? "; the previous picture is kept" : ""));
    }
    s.shot_before = now;
}

// Pass `pass` has scanned the buttons and done what they asked.
void pass_done(Session& s, u64 pass) {
    const u32 read = s.machine->keys.last_read();
    if (!s.config.record_keys_path.empty()) record_pass(s.recorded, pass, read);
    if (read & ~s.read_before & START_BIT) check_screenshot(s, pass);
    s.read_before = read;
    s.passes_done = pass + 1;
}

// The trace's last words are the last pass's: close it as the pass after would begin drawing.
void close_trace(Session& s) {
    if (!s.machine->trace.active()) return;
    const bool ok = s.machine->trace.close();
    std::string error;
    if (!stream_closed(s.trace, ok, s.machine->trace.error(), error)) fail(s, error);
}

void on_wait(void* ctx, u64 n) {
    Session& s = *static_cast<Session*>(ctx);
    const u64 pass = n - 1;
    if (pass > 0) pass_done(s, pass - 1);
    if (s.machine->trace.failed())
        fail(s, shown(s.config.trace_path) + ": cannot write: " + std::strerror(s.machine->trace.error()));
    if (const int error = host_console_echo_error()) fail(s, std::string("standard output: cannot write: ") + std::strerror(error));
    if (s.stop_requested) s.end_pass = std::min(s.end_pass, pass + 1);
    if (pass >= s.end_pass || s.failed) {
        run_ended();
        park(s);
    }
    if (stop_signal()) s.end_pass = std::min(s.end_pass, pass + 1);
    if (pass + 1 == s.end_pass) close_trace(s);
    if (!s.config.keys.ranges.empty()) s.machine->keys.set_scripted(s.config.keys.held_at(pass));
    s.pending_pass = s64(pass);
    show_progress(s, pass);
    if (s.extra.on_wait) s.extra.on_wait(s.extra.ctx, n);
    const auto stall = s.config.stalls.find(pass);
    if (stall != s.config.stalls.end()) s.machine->stall(stall->second);
}

// On the program's thread or, in real time while the program runs, the machine's clock thread.
void on_frame(void* ctx) {
    Session& s = *static_cast<Session*>(ctx);
    const s64 pending = s.machine->gx.swap_pending() ? -1 : s.pending_pass.exchange(-1);
    if (pending >= 0 && !s.failed) {
        const u64 shown_pass = u64(pending);
        if (s.config.png_every && shown_pass % s.config.png_every == 0) {
            static Screen top, bottom;
            s.machine->compose_screens(top, bottom);
            std::string error;
            if (!write_png_pair(numbered(s.config.png_dir, shown_pass, "top"), top,
                                numbered(s.config.png_dir, shown_pass, "bottom"), bottom, error))
                fail(s, error);
        }
    }
    if (s.extra.on_frame) s.extra.on_frame(s.extra.ctx);
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// A folder that exists (made if missing) and can be written.
bool ready_folder(std::string& dir, const char* what, std::string& error) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(dir.c_str(), 0777) != 0) {
            error = std::string(what) + " " + shown(dir) + ": cannot create: " + std::strerror(errno);
            return false;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        error = std::string(what) + " " + shown(dir) + ": not a folder";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        error = std::string(what) + " " + shown(dir) + ": not writable";
        return false;
    }
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved)) dir = resolved;
    return true;
}

bool ready_file(std::string& path, const char* what, std::string& error) {
    if (path.empty()) return true;
    path = absolute(path);
    return check_output(path, what, error);
}

std::string console_file_text(Machine& machine) {
    std::string text;
    for (const std::string& row : console_text(machine)) text += row + "\n";
    return text;
}

// The outputs of the end, written aside and put in place together; false with the first error.
bool write_end_outputs(Session& s, std::string& error) {
    const SessionConfig& c = s.config;
    OutputFile console, record, top, bottom, excused;
    const std::vector<OutputFile*> all = {&s.trace, &console, &record, &top, &bottom, &excused};
    bool ok = true;
    if (!c.console_path.empty()) ok = write_output(c.console_path, console_file_text(*s.machine), console, error);
    if (ok && !c.record_keys_path.empty())
        ok = write_output(c.record_keys_path, format_key_script(s.recorded, s.passes_done), record, error);
    if (ok && !c.png_dir.empty()) {
        static Screen top_screen, bottom_screen;
        s.machine->compose_screens(top_screen, bottom_screen);
        ok = open_output(c.png_dir + "/top.png", top, error) && write_png(top, top_screen, error) &&
             open_output(c.png_dir + "/bottom.png", bottom, error) && write_png(bottom, bottom_screen, error);
    }
    if (ok && !c.excused_path.empty()) {
        static Excused map[SCREEN_H][SCREEN_W];
        s.machine->excused_3d(map);
        ok = open_output(c.excused_path, excused, error) && write_excused_png(excused, map, error);
    }
    if (!ok) {
        discard_outputs(all);
        return false;
    }
    return commit_outputs(all, error);
}
}

std::vector<std::string> console_text(Machine& machine) {
    std::vector<std::string> rows;
    std::lock_guard guard(machine.vram.lock);
    const u16* mem = machine.vram.sub_bg();
    const u32 map_base = ((machine.video.bg0cnt_b >> 8) & 31) * 0x400;   // in words
    for (u32 y = 0; y < 24; y++) {
        std::string row;
        for (u32 x = 0; x < 32; x++) {
            const u32 tile = mem ? mem[(map_base + y * 32 + x) % VRAM_BANK_WORDS] & 0x3FF : 0;
            row += (tile >= 0x20 && tile < 0x7F) ? char(tile) : (tile == 0 ? ' ' : '?');
        }
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

int ready_outputs(SessionConfig& config, std::string& error) {
    if (!ready_folder(config.card_dir, "card folder", error)) return 1;
    if (!config.png_dir.empty()) {
        if (!ready_folder(config.png_dir, "PNG folder", error)) return 1;
        std::string top = config.png_dir + "/top.png", bottom = config.png_dir + "/bottom.png";
        if (!ready_file(top, "PNG file", error) || !ready_file(bottom, "PNG file", error)) return 1;
    }
    if (!ready_file(config.trace_path, "trace file", error) || !ready_file(config.console_path, "console file", error) ||
        !ready_file(config.record_keys_path, "key record file", error) || !ready_file(config.excused_path, "PNG file", error))
        return 1;
    return outputs_distinct(config, error) ? 0 : 2;
}

Session* start_session(const SessionConfig& config, int (*program_main)(), const MachineHooks& extra) {
    auto* s = new Session;
    s->config = config;
    s->extra = extra;
    if (config.frames) s->end_pass = config.frames;
    s->machine = std::make_unique<Machine>(config.clock, config.blank_rate);
    g_machine = s->machine.get();
    s->shot_before = file_state(screenshot_path(*s));
    std::string error;
    if (!config.trace_path.empty()) {
        if (open_output(config.trace_path, s->trace, error))
            s->machine->trace.open_stream(s->trace.stream);
        else
            fail(*s, error);
    }
    s->machine->hooks = MachineHooks{s, on_wait, on_frame};
    host_set_card_dir(config.card_dir.c_str());
    host_set_console_echo(config.echo);
    if (s->failed) {
        s->parked = true;   // nothing ran
        return s;
    }
    std::thread([program_main] { host_run_program(program_main); }).detach();
    return s;
}

void stop_session(Session* s) { s->stop_requested = true; }

Machine& session_machine(Session* s) { return *s->machine; }

bool session_failed(Session* s) { return s->failed; }

int finish_session(Session* s) {
    {
        std::unique_lock guard(s->lock);
        s->parked_cv.wait(guard, [s] { return s->parked; });
    }
    run_ended();
    s->machine->stop_real_time_clock();
    clear_progress(*s);
    close_trace(*s);
    std::string error;
    {
        std::lock_guard guard(s->lock);
        error = s->failure;
    }
    if (error.empty()) write_end_outputs(*s, error);
    if (!error.empty()) {
        discard_output(s->trace);
        report(error);
        return 1;
    }
    return 0;
}

int run_session(SessionConfig config, int (*program_main)()) {
    std::string error;
    if (const int status = ready_outputs(config, error)) {
        report(error);
        return status;
    }
    return finish_session(start_session(config, program_main, MachineHooks{}));
}
