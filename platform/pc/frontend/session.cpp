// session.cpp: runs the program on its own thread over a fresh machine,
// feeds it scripted buttons and stalls pass by pass, writes the requested
// pictures and texts, and ends the run when the frame budget is spent.
//
// A pass is one turn of the program's frame loop; pass k begins its blank
// wait for the (k+1)th time. The buttons of pass k are set as that wait
// begins, so the program's scan after the blank reads them and the frame it
// draws next (pass k+1) shows their effect. A run of N passes ends when the
// program begins pass N's wait: the frame of pass N-1 is on screen and pass
// N-1's printing and buttons are done.
#include "platform/pc/frontend/session.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/pc/frontend/png_out.h"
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
    std::string failure;       // the first output that failed during the run
    bool progress_shown = false;
};

namespace {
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

void write_screens(Session& s, const std::string& top_path, const std::string& bottom_path) {
    static Screen top, bottom;
    s.machine->compose_screens(top, bottom);
    std::string error;
    if (!write_png(top_path, top, error) || !write_png(bottom_path, bottom, error)) {
        if (s.failure.empty()) s.failure = error;
        s.stop_requested = true;
    }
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

void on_wait(void* ctx, u64 n) {
    Session& s = *static_cast<Session*>(ctx);
    const u64 pass = n - 1;
    if ((s.config.frames && pass >= s.config.frames) || s.stop_requested) park(s);
    if (!s.config.keys.ranges.empty()) s.machine->keys.set_held(s.config.keys.held_at(pass));
    s.pending_pass = s64(pass);
    show_progress(s, pass);
    if (s.extra.on_wait) s.extra.on_wait(s.extra.ctx, n);
    const auto stall = s.config.stalls.find(pass);
    if (stall != s.config.stalls.end()) s.machine->stall(stall->second);
}

void on_frame(void* ctx) {
    Session& s = *static_cast<Session*>(ctx);
    const s64 pending = s.machine->gx.swap_pending() ? -1 : s.pending_pass.exchange(-1);
    if (pending >= 0) {
        const u64 shown = u64(pending);
        if (s.config.png_every && shown % s.config.png_every == 0)
            write_screens(s, numbered(s.config.png_dir, shown, "top"), numbered(s.config.png_dir, shown, "bottom"));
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
            error = std::string(what) + " " + dir + ": cannot create: " + std::strerror(errno);
            return false;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        error = std::string(what) + " " + dir + ": not a folder";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        error = std::string(what) + " " + dir + ": not writable";
        return false;
    }
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved)) dir = resolved;
    return true;
}

// A file that can be created or replaced (probed beside it, nothing left behind).
bool ready_file(std::string& path, const char* what, std::string& error) {
    path = absolute(path);
    const std::string probe = path + ".tmp";
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file) {
        error = std::string(what) + " " + path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    std::remove(probe.c_str());
    return true;
}

bool write_text_file(const std::string& path, const std::vector<std::string>& lines, std::string& error) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    for (size_t i = 0; ok && i < lines.size(); i++)
        ok = std::fputs(lines[i].c_str(), file) >= 0 && std::fputc('\n', file) != EOF;
    if (file) ok = (std::fclose(file) == 0) && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = path + ": cannot write: " + std::strerror(errno ? errno : EIO);
        std::remove(temporary.c_str());
    }
    return ok;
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

bool prepare_outputs(SessionConfig& config, std::string& error) {
    if (!ready_folder(config.card_dir, "card folder", error)) return false;
    if (!config.png_dir.empty() && !ready_folder(config.png_dir, "PNG folder", error)) return false;
    if (!config.trace_path.empty() && !ready_file(config.trace_path, "trace file", error)) return false;
    if (!config.console_path.empty() && !ready_file(config.console_path, "console file", error)) return false;
    return true;
}

Session* start_session(const SessionConfig& config, int (*program_main)(), const MachineHooks& extra) {
    auto* s = new Session;
    s->config = config;
    s->extra = extra;
    s->machine = std::make_unique<Machine>(config.clock, config.blank_rate);
    g_machine = s->machine.get();
    if (!config.trace_path.empty() && !s->machine->trace.open(config.trace_path.c_str()))
        s->failure = config.trace_path + ": cannot write: " + std::strerror(errno);
    s->machine->hooks = MachineHooks{s, on_wait, on_frame};
    host_set_card_dir(config.card_dir.c_str());
    host_set_console_echo(config.echo);
    if (!s->failure.empty()) {
        s->parked = true;   // nothing ran
        return s;
    }
    std::thread([program_main] { host_run_program(program_main); }).detach();
    return s;
}

void stop_session(Session* s) { s->stop_requested = true; }

Machine& session_machine(Session* s) { return *s->machine; }

int finish_session(Session* s) {
    {
        std::unique_lock guard(s->lock);
        s->parked_cv.wait(guard, [s] { return s->parked; });
    }
    s->machine->stop_real_time_clock();
    if (s->progress_shown) std::fprintf(stderr, "\r\033[K");

    std::string error = s->failure;
    if (!s->machine->trace.close() && error.empty()) error = s->config.trace_path + ": cannot write the trace";
    if (error.empty() && !s->config.console_path.empty())
        write_text_file(s->config.console_path, console_text(*s->machine), error);
    if (error.empty() && !s->config.png_dir.empty())
        write_screens(*s, s->config.png_dir + "/top.png", s->config.png_dir + "/bottom.png");
    if (error.empty()) error = s->failure;
    if (!error.empty()) {
        std::fprintf(stderr, "blockworld: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int run_session(SessionConfig config, int (*program_main)()) {
    std::string error;
    if (!prepare_outputs(config, error)) {
        std::fprintf(stderr, "blockworld: %s\n", error.c_str());
        return 1;
    }
    return finish_session(start_session(config, program_main, MachineHooks{}));
}
