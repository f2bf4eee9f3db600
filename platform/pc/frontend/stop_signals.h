// stop_signals.h: SIGINT and SIGTERM end a run the way its frame budget does:
// the pass under way is finished, the outputs are written, and the process
// exits with 128 + the signal's number. A second one, for a pass that does
// not end, ends the process at once: the temporaries are removed and no
// output is put in place.
#pragma once

// Blocks both signals in every thread and waits for them on a thread of its
// own; call before any other thread starts.
void watch_stop_signals();
// The signal that asked for the stop, or 0. Once the run has ended, only a
// signal that came before its end counts.
int stop_signal();
// The run's passes have ended (its outputs may still be written): a signal
// from now on does not change how it ended.
void run_ended();
// Called on the watching thread when a stop signal arrives (after stop_signal()
// reports it), for a front end that sleeps on something else; null for none.
void on_stop_signal(void (*callback)());
