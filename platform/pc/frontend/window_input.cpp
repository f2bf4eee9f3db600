// window_input.cpp: the buttons the window holds for the program.
//
// Keyboard: the keymap says which keys hold which buttons. A key let go
// before the program has scanned the buttons since it went down stays held
// until it has: a tap shorter than a frame still reaches the program. Keys
// down when the window loses the keyboard are let go the same way.
//
// Gamepads (hot-plugged, any number, their buttons held together) by
// position, as on the handheld: east A, south B, north X, west Y, shoulders L
// and R, d-pad or left stick (dead zone a third of the way) the d-pad, Start
// START, Back SELECT. A pad unplugged lets go of what it held.
//
// The mask handed to the machine has one bit a button in the program's order:
// A bit 0, B 1, SELECT 2, START 3, RIGHT 4, LEFT 5, UP 6, DOWN 7, R 8, L 9,
// X 10, Y 11.
//
// Left out: the window's own keys (Escape, F12), which the event loop in
// window.cpp keeps, and triggers, right stick and the guide button, which
// hold nothing.
#include "platform/pc/frontend/window_input.h"

#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/frontend/window.h"
#include "platform/pc/host_io/report.h"

namespace {
constexpr int STICK_DEAD_ZONE = 32767 / 3;

u32 pad_buttons(SDL_GameController* pad) {
    static const struct {
        SDL_GameControllerButton button;
        const char* name;
    } BUTTONS[] = {
        {SDL_CONTROLLER_BUTTON_B, "A"},   // positions, not labels: east
        {SDL_CONTROLLER_BUTTON_A, "B"},   // south
        {SDL_CONTROLLER_BUTTON_Y, "X"},   // north
        {SDL_CONTROLLER_BUTTON_X, "Y"},   // west
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "L"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "R"},
        {SDL_CONTROLLER_BUTTON_START, "START"},
        {SDL_CONTROLLER_BUTTON_BACK, "SELECT"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "UP"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "DOWN"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "LEFT"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "RIGHT"},
    };
    u32 mask = 0;
    for (const auto& b : BUTTONS)
        if (SDL_GameControllerGetButton(pad, b.button)) mask |= button_bit(b.name);
    const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (x < -STICK_DEAD_ZONE) mask |= button_bit("LEFT");
    if (x > STICK_DEAD_ZONE) mask |= button_bit("RIGHT");
    if (y < -STICK_DEAD_ZONE) mask |= button_bit("UP");
    if (y > STICK_DEAD_ZONE) mask |= button_bit("DOWN");
    return mask;
}

const char* pad_name(SDL_GameController* pad) {
    const char* name = SDL_GameControllerName(pad);
    return name ? name : "(no name)";
}
}

bool update_held(Window& w) {
    u32 mask = 0;
    for (const auto& [key, blank] : w.keys_down) mask |= w.keymap.held(key);
    for (const auto& [key, blank] : w.keys_released) mask |= w.keymap.held(key);
    for (const auto& [id, pad] : w.pads) mask |= pad_buttons(pad);
    if (mask == w.held) return false;
    const bool pressed = (mask & ~w.held) != 0;
    w.held = mask;
    w.machine.load()->keys.set_held(mask);
    return pressed;
}

void settle_releases(Window& w) {
    const u64 waits = w.waits_begun.load();
    std::erase_if(w.keys_released, [waits](const auto& key) { return waits >= key.second + 2; });
    w.releases_pending.store(!w.keys_released.empty());
    update_held(w);
}

bool key_down(Window& w, s32 key) {
    w.keys_released.erase(key);
    w.keys_down[key] = w.waits_begun.load();
    return update_held(w);
}

void key_up(Window& w, s32 key) {
    const auto found = w.keys_down.find(key);
    if (found == w.keys_down.end()) return;
    w.keys_released.insert(*found);
    w.keys_down.erase(found);
    settle_releases(w);
}

void all_keys_up(Window& w) {   // keys released elsewhere never come back up
    for (const auto& key : w.keys_down) w.keys_released.insert(key);
    w.keys_down.clear();
    settle_releases(w);
}

void pad_added(Window& w, int device_index) {
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (!pad) {
        std::fprintf(stderr, "blockworld: cannot open a gamepad: %s\n", SDL_GetError());
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (!w.pads.emplace(id, pad).second) {
        SDL_GameControllerClose(pad);   // already open: drop the second reference
        return;
    }
    report("gamepad '" + shown(pad_name(pad)) + "' connected");
}

void pad_removed(Window& w, SDL_JoystickID id) {
    const auto found = w.pads.find(id);
    if (found == w.pads.end()) return;
    report("gamepad '" + shown(pad_name(found->second)) + "' disconnected");
    SDL_GameControllerClose(found->second);
    w.pads.erase(found);
}

void close_pads(Window& w) {
    for (const auto& [id, pad] : w.pads) SDL_GameControllerClose(pad);
    w.pads.clear();
}

s32 window_key_code(const char* name) {
    const SDL_Keycode key = SDL_GetKeyFromName(name);
    if (key == SDLK_ESCAPE || key == SDLK_F12) return -1;
    return key == SDLK_UNKNOWN ? 0 : s32(key);
}
