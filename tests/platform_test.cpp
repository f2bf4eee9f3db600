// Platform services: the console, the tangent table, the button scan, the
// interrupt set-up, the real-time clock's rate and the bus's refusal of what
// it does not model.
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/pc/frontend/session.h"
#include "platform/pc/host.h"
#include "tests/support.h"

class Console : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        REG_VRAMCNT_C = 0x84;
        REG_BG0CNT_SUB = 0x1F00;
        host_set_console_echo(false);
        consoleInitDefault(reinterpret_cast<u16*>(SCREEN_BASE_BLOCK_SUB(31)), reinterpret_cast<u16*>(CHAR_BASE_BLOCK_SUB(0)), 16);
    }
    void print(const char* text) {
        for (const char* p = text; *p; p++) console_putc(*p);
    }
    std::vector<std::string> rows() { return console_text(*machine); }
};

TEST_F(Console, StartsClearWithTheCursorTopLeft) {
    for (const std::string& row : rows()) EXPECT_EQ(row, "");
    EXPECT_EQ(console_cursor_x(), 0);
    EXPECT_EQ(console_cursor_y(), 0);
}

TEST_F(Console, NewlineTabAndWrap) {
    print("60\n7\tx\r");
    print("0123456789012345678901234567890123");
    const auto r = rows();
    EXPECT_EQ(r[0], "60");
    EXPECT_EQ(r[1], "7   x");
    EXPECT_EQ(r[2], "01234567890123456789012345678901");
    EXPECT_EQ(r[3], "23");
    EXPECT_EQ(console_cursor_x(), 2);
    EXPECT_EQ(console_cursor_y(), 3);
}

TEST_F(Console, TheLastRowScrollsTheGridUp) {
    for (int i = 1; i <= 30; i++) iprintf("%d\n", i);
    const auto r = rows();
    // 30 lines: the 23 latest above an empty bottom row.
    for (int y = 0; y < 23; y++) EXPECT_EQ(r[size_t(y)], std::to_string(8 + y)) << y;
    EXPECT_EQ(r[23], "");
    EXPECT_EQ(console_cursor_y(), 23);
}

TEST_F(Console, IprintfPrintsEverythingAndReturnsTheFullCount) {
    for (const int length : {255, 256, 300, 700}) {
        consoleInitDefault(reinterpret_cast<u16*>(SCREEN_BASE_BLOCK_SUB(31)), reinterpret_cast<u16*>(CHAR_BASE_BLOCK_SUB(0)), 16);
        const std::string text(size_t(length - 1), 'x');
        EXPECT_EQ(iprintf("%sy", text.c_str()), length);
        // The last character lands after all the others: 32 a row.
        const auto r = rows();
        EXPECT_EQ(r[size_t((length - 1) / 32)].back(), 'y') << length;
        EXPECT_EQ(console_cursor_x() + console_cursor_y() * 32, length) << length;
    }
}

TEST_F(Console, GlyphsAreDrawnInPaletteEntry255) {
    iprintf("8");
    // The map entry names the character's tile in palette bank 15.
    const u16 entry = mem_read16(u32(SCREEN_BASE_BLOCK_SUB(31)));
    EXPECT_EQ(entry, 0xF000 | '8');
    // Every set nibble of the tile is 15, so pixels use entry 15 * 16 + 15 = 255.
    bool any = false;
    for (u32 i = 0; i < 16; i++) {
        const u16 half = mem_read16(u32(CHAR_BASE_BLOCK_SUB(0)) + '8' * 32 + i * 2);
        for (int n = 0; n < 4; n++) {
            const u32 nibble = (half >> (4 * n)) & 15;
            EXPECT_TRUE(nibble == 0 || nibble == 15);
            any |= nibble == 15;
        }
    }
    EXPECT_TRUE(any);
}

TEST(TangentTable, EveryEntryFollowsItsRule) {
    for (int k = 0; k < 512; k++) {
        const double t = std::trunc(std::tan(k * M_PI / 256.0) * 4096.0);
        double low = std::fmod(t, 65536.0);
        if (low < 0) low += 65536.0;
        EXPECT_EQ(TAN_bin[k], s16(u16(low))) << k;
    }
    EXPECT_EQ(TAN_bin[49], 2810);
    EXPECT_EQ(TAN_bin[0], 0);
    EXPECT_EQ(TAN_bin[64], 4095);   // tan 45 degrees is a little under 1.0 in double precision
    EXPECT_EQ(TAN_bin[448], -4096);
}

using Buttons = MachineTest;

TEST_F(Buttons, HeldAndNewlyPressed) {
    struct Step { u32 down_now, held, pressed; };
    const Step steps[] = {
        {KEY_START, KEY_START, KEY_START},   // down before the first scan counts as a press
        {KEY_START, KEY_START, 0},
        {KEY_START | KEY_X, KEY_START | KEY_X, KEY_X},
        {KEY_Y, KEY_Y, KEY_Y},
        {0, 0, 0},
        {KEY_START, KEY_START, KEY_START},
    };
    for (const Step& s : steps) {
        machine->keys.set_held(s.down_now);
        machine->keys.vblank();   // the second processor relays X and Y at the blank
        scanKeys();
        EXPECT_EQ(keysHeld(), s.held);
        EXPECT_EQ(keysDown(), s.pressed);
        EXPECT_EQ(keysDown(), s.pressed) << "reads no hardware";
    }
    machine->keys.set_held(0);
    machine->keys.vblank();
    scanKeys();
}

TEST_F(Buttons, KeyRegistersAreActiveLow) {
    machine->keys.set_held(KEY_A | KEY_L | KEY_X);
    machine->keys.vblank();
    EXPECT_EQ(u16(REG_KEYINPUT), u16(~(KEY_A | KEY_L) & 0x3FF));
    EXPECT_EQ(u16(REG_IPCSYNC) & 3, 2);   // X pressed (0), Y released (1)
}

using Bus = MachineTest;

TEST_F(Bus, UnmodelledAccessesStopWithTheAddressAndWidth) {
    EXPECT_EXIT(bus_read32(0x04000123), ::testing::ExitedWithCode(3), "unmodelled 32-bit read 0x04000123");
    EXPECT_EXIT(bus_write16(0x04000440, 1), ::testing::ExitedWithCode(3), "unmodelled 16-bit write 0x04000440");
    EXPECT_EXIT(bus_write8(0x04000304, 1), ::testing::ExitedWithCode(3), "unmodelled 8-bit write 0x04000304");
    EXPECT_EXIT(bus_write16(0x06860000, 1), ::testing::ExitedWithCode(3), "unmapped memory 0x06860000");
}

TEST_F(Bus, RegistersKeepTheirOwnBitsAndVramFollowsItsBanks) {
    REG_POWCNT1 = 0xFFFF;   // bits 0-3, 9 and 15 exist
    EXPECT_EQ(u16(REG_POWCNT1), 0x820F);
    // DISP3DCNT bit 13 is the engine's RAM overflow flag: a write with a 0
    // there leaves it, a 1 (as a read-modify-write writes it back) acknowledges it.
    machine->gx.regs.disp3dcnt = 0x2000;   // as an overflowing frame leaves it
    REG_DISP3DCNT = 0x0011;
    EXPECT_EQ(u16(REG_DISP3DCNT), 0x2011);
    REG_DISP3DCNT |= 0x20;
    EXPECT_EQ(u16(REG_DISP3DCNT), 0x0031);
    REG_VRAMCNT_D = 0x80;   // bank D for the processor at 0x06860000
    VRAM_D[5] = 0x1234;
    EXPECT_EQ(machine->vram.bank[3][5], 0x1234);
    bus_write8(0x0686000A, 0xFF);   // 8-bit stores do not reach VRAM
    EXPECT_EQ(machine->vram.bank[3][5], 0x1234);
    BG_PALETTE_SUB[255] = 0x7FFF;
    EXPECT_EQ(machine->vram.palette[2][255], 0x7FFF);
}

TEST_F(Bus, InterruptsWaitForImeAndTheDispatcherAcknowledges) {
    static int calls = 0;
    calls = 0;
    machine->attach_program_thread();
    irqInit();
    irqSet(IRQ_VBLANK, [] { calls++; });
    REG_IME = IME_DISABLE;
    irqEnable(IRQ_VBLANK);   // turns interrupts back on
    EXPECT_EQ(u32(REG_IE), IRQ_VBLANK);
    EXPECT_TRUE(u16(REG_DISPSTAT) & DISP_VBLANK_IRQ);
    REG_IME = IME_DISABLE;
    machine->stall(2);       // two blanks pass with interrupts off
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(u32(REG_IF), IRQ_VBLANK);
    REG_IME = IME_ENABLE;    // the request waiting in IF is taken now, once
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(u32(REG_IF), 0u);
    swiWaitForVBlank();
    EXPECT_EQ(calls, 2);
}

// The virtual clock: a stall of n blank periods from any line passes n blanks and
// ends on the line it began; a wait for the blank ends at line 192 (the poll that
// reads VCOUNT moves on one line).
TEST_F(Bus, TheVirtualClockPassesBlanksAtLine192) {
    machine->attach_program_thread();
    irqInit();
    irqEnable(IRQ_VBLANK);
    for (const u16 start : {0, 1, 190, 191, 192, 193, 261, 262}) {
        while (machine->vcount() != start) (void)u16(REG_VCOUNT);
        const u64 before = machine->blanks();
        machine->stall(3);
        EXPECT_EQ(machine->blanks() - before, 3u) << "from line " << start;
        EXPECT_EQ(machine->vcount(), start) << "from line " << start;
        swiWaitForVBlank();
        EXPECT_EQ(machine->blanks() - before, 4u) << "from line " << start;
        EXPECT_EQ(u16(REG_VCOUNT), 192) << "from line " << start;
    }
}

// The real-time clock passes 59.8261 blanks a second of a steady clock, both
// while the program waits for each blank (its own thread keeps the clock) and
// while it is busy (the clock thread does): about a second of each, within
// 10 % (a check of the rate, not of the timing: a clock at half or double the
// rate fails every try).
TEST(RealTime, TheClockPassesBlanksAtTheHandheldsRate) {
    Machine machine(ClockMode::Real);
    g_machine = &machine;
    machine.attach_program_thread();
    irqInit();
    irqEnable(IRQ_VBLANK);
    machine.start_real_time_clock();
    using clock = std::chrono::steady_clock;
    auto rate = [&machine](auto&& pass_time) {
        const u64 blanks = machine.blanks();
        const auto start = clock::now();
        pass_time(start + std::chrono::seconds(1));
        const std::chrono::duration<double> seconds = clock::now() - start;
        return double(machine.blanks() - blanks) / seconds.count();
    };
    // A host busy with other work may drop blanks for a while: up to three tries.
    const auto near = [](double r) { return std::abs(r - BLANKS_PER_SECOND) <= BLANKS_PER_SECOND / 10; };
    double waiting = 0, busy = 0;
    for (int tries = 0; tries < 3 && !(near(waiting) && near(busy)); tries++) {
        waiting = rate([](clock::time_point end) {
            while (clock::now() < end) swiWaitForVBlank();
        });
        busy = rate([](clock::time_point end) { std::this_thread::sleep_until(end); });
    }
    REG_IME = IME_DISABLE;
    machine.stop_real_time_clock();
    g_machine = nullptr;
    EXPECT_NEAR(waiting, BLANKS_PER_SECOND, BLANKS_PER_SECOND / 10) << "blanks a second while the program waits";
    EXPECT_NEAR(busy, BLANKS_PER_SECOND, BLANKS_PER_SECOND / 10) << "blanks a second while the program is busy";
}
