// session.h: one run of the program on the machine, as a front end sets it up.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/machine/machine.h"

struct SessionConfig {                     // zero and empty mean "none" or the default
    ClockMode clock = ClockMode::Virtual;
    double blank_rate = BLANKS_PER_SECOND;
    u64 frames = 0;                        // passes of the frame loop to run; 0: until stopped
    KeyScript keys;                        // scripted buttons, by pass
    std::map<u64, u32> stalls;             // pass -> extra blank periods that pass takes
    std::string trace_path;                // every 3D register write
    std::string console_path;              // the bottom screen's text at the end
    std::string record_keys_path;          // the buttons read in each pass, as a key script, at the end
    std::string card_dir = "card";         // the memory card's folder
    std::string png_dir;                   // top.png and bottom.png at the end
    std::string excused_path;              // the last 3D picture's excused pixels (excused_png.h) at the end
    u64 png_every = 0;                     // also NNNNNN-top/bottom.png for every Nth frame
    bool echo = true;                      // echo the console on standard output
    bool progress = false;                 // a one-line progress indicator on stderr
    std::string screenshot_name = "shot.bmp";   // the file START saves on the card, watched to warn when a save fails
};

// The bottom screen's text as the console left it: 24 rows, trailing blanks trimmed.
std::vector<std::string> console_text(Machine& machine);

// Checks and prepares the outputs before the first pass (folders made, files
// writable, paths made absolute). The exit status to end with, with a one-line
// message in error: 1 when an output cannot be written, 2 when two name the
// same file; 0 when the run can start.
int ready_outputs(SessionConfig& config, std::string& error);

// Runs the program until the frame budget is spent (or a stop signal), writes
// the outputs and returns the process's exit status. A budget of 0 runs until
// stop_session.
//
// The outputs of the end (trace, console, record of the keys, top.png and
// bottom.png) are written aside and put in place together, only when all of
// them were written; the first failed write of the trace, of the numbered PNGs
// or of standard output stops the run at once and none are put in place.
int run_session(SessionConfig config, int (*program_main)());

// For a front end that runs the session itself (the window).
class Session;
Session* start_session(const SessionConfig& config, int (*program_main)(), const MachineHooks& extra);
void stop_session(Session* session);                     // the pass under way is the last
int finish_session(Session* session);                    // writes the outputs; the exit status
Machine& session_machine(Session* session);
bool session_failed(Session* session);                   // an output failed: the program has stopped
