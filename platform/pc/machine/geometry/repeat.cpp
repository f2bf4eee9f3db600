// geometry/repeat.cpp: repeated frames. A frame that starts in the state the
// one before it started in and sends the same words can only build the same
// list and leave the same state: it is compared with that frame word for word
// instead of run (see Geometry::repeat_frames for the rules).
//
// Models: keeping a still frame's words, comparing the next frames with them,
// showing the list already shown for a frame that matches to its end (with
// DISP3DCNT's overflow flag set again if the frame it repeats set it), and
// running the matched words after all at the first word that differs or when
// GXSTAT or DISP3DCNT is looked at.
//
// Left out: frames of more than 32768 words (not kept); a SWAP_BUFFERS through
// the packed FIFO, which ends no kept frame but stops the keeping; every frame
// while the trace records.
//
// Bit layouts: a kept word is its port's address and the 32 bits stored there.
#include "platform/pc/machine/geometry/geometry.h"

#include <utility>

#include "platform/pc/machine/geometry/internal.h"

void Geometry::update_memo_hold() {
    if (recording_ || matching_)
        hold_.fetch_or(HOLD_MEMO, std::memory_order_release);
    else
        hold_.fetch_and(u8(~HOLD_MEMO), std::memory_order_release);
}

void Geometry::write_held(u32 addr, u32 value) {
    if (matching_) {
        if (reference_words_[matched_] == GxWord{addr, value}) {
            if (++matched_ == reference_) repeat_frame();
            return;
        }
        catch_up();
    }
    if (recording_) {
        if (recorded_ < MAX_FRAME_WORDS) {
            frame_words_[recording_into_][recorded_++] = {addr, value};
        } else {
            recording_ = false;   // too long a frame to keep
            update_memo_hold();
        }
    }
    write(addr, value);
}

// SWAP_BUFFERS, stored at its own port, has just run: the frame's words are all in.
void Geometry::frame_end() {
    const bool kept = recording_;
    const bool overflowed = std::exchange(frame_overflowed_, false);
    recording_ = false;
    if (!repeat_frames || (hold_.load(std::memory_order_relaxed) & HOLD_TRACE)) return update_memo_hold();
    const GxEngineState& now = *this;
    const bool as_it_began = now == frame_start_;
    if (kept && as_it_began) {
        // The next frame, starting in this same state, repeats this one if its words are the same.
        reference_words_ = frame_words_[recording_into_];
        recording_into_ = 1 - recording_into_;
        reference_ = recorded_;
        reference_overflowed_ = overflowed;
        matched_ = 0;
        matching_ = true;
    } else {
        recording_ = as_it_began;   // a still frame: keep the next one's words
        recorded_ = 0;
    }
    if (!as_it_began) frame_start_ = now;
    update_memo_hold();
}

// A frame matched its reference to the end: the same list, the same state, and
// the swap parameter the frame before (the reference or a repeat of it) left.
void Geometry::repeat_frame() {
    matched_ = 0;
    frames_repeated_++;
    repeat_list_ = true;
    if (reference_overflowed_) regs.disp3dcnt |= DISP3DCNT_RAM_OVERFLOW;
    hold_.fetch_or(HOLD_SWAP, std::memory_order_release);
}

// The frame differs from its reference after all: the words it matched are
// run now, from the state the reference began in, as they would have been.
void Geometry::catch_up() {
    matching_ = false;
    update_memo_hold();
    const u32 n = matched_;
    matched_ = 0;
    for (u32 i = 0; i < n; ++i) write(reference_words_[i].addr, reference_words_[i].value);
}

// Something outside the command words looks at or changes the engine's state.
void Geometry::stop_memo() {
    if (matching_) catch_up();
    recording_ = false;
    update_memo_hold();
}
