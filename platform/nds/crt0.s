@ crt0.s: the main processor's start-up code. The loader has copied the
@ program to its link address in main RAM and jumps here in ARM state.
@
@ 1. interrupts off, supervisor mode
@ 2. the data cache written back (a loader may have left patched bytes in
@    it), then protection unit, caches and TCMs off; both caches invalidated
@ 3. data TCM 16 KB at 0x027C0000, instruction TCM at 0 (32 MB of mirrors)
@ 4. stacks in data TCM; its top 0x40 bytes are the BIOS's
@ 5. protection regions; main RAM and the BIOS cached, main RAM write-back;
@    the last 4 KB of main RAM's mirror (0x027FF000: the card's chip ID, the
@    header's copy, the BIOS's debug vector, also written by the second
@    processor) readable and writable, uncached
@ 6. .bss zeroed, constructors run, the start-up video state set
@ 7. main, in system mode with interrupts unmasked; if it returns, halt here

    .section .crt0, "ax"
    .arm
    .global _start
_start:
    mov     r0, #0x04000000
    mov     r1, #0
    str     r1, [r0, #0x208]            @ IME = 0
    msr     cpsr_c, #0xD3               @ supervisor mode, IRQ and FIQ masked

    mov     r0, #0                      @ clean every data cache line by segment
1:  mov     r1, #0                      @ (bits 30-31) and line (bits 5-9)
2:  orr     r2, r0, r1
    mcr     p15, 0, r2, c7, c10, 2
    add     r1, r1, #0x20
    cmp     r1, #0x400
    bne     2b
    adds    r0, r0, #0x40000000
    bne     1b
    mcr     p15, 0, r0, c7, c10, 4      @ drain the write buffer (r0 is 0)

    ldr     r0, =0x00002078             @ control: PU, caches, TCMs off
    mcr     p15, 0, r0, c1, c0, 0
    mov     r0, #0
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate the instruction cache
    mcr     p15, 0, r0, c7, c6, 0       @ invalidate the data cache
    mcr     p15, 0, r0, c7, c10, 4      @ drain the write buffer

    ldr     r0, =0x027C000A             @ data TCM: 16 KB at 0x027C0000
    mcr     p15, 0, r0, c9, c1, 0
    mov     r0, #0x20                   @ instruction TCM: 32 MB virtual at 0
    mcr     p15, 0, r0, c9, c1, 1
    ldr     r0, =0x00052078             @ both TCMs on
    mcr     p15, 0, r0, c1, c0, 0

    ldr     r1, =0x027C4000             @ top of data TCM
    msr     cpsr_c, #0xD2               @ IRQ mode
    sub     sp, r1, #0x40
    msr     cpsr_c, #0xD3               @ supervisor mode
    sub     sp, r1, #0x100
    msr     cpsr_c, #0xDF               @ system mode, still masked
    sub     sp, r1, #0x200

    @ Protection regions: base | size code << 1 | enable; size = 2 << code.
    ldr     r0, =0x04000033             @ 0: I/O, palettes, VRAM, OAM: 64 MB at 0x04000000
    mcr     p15, 0, r0, c6, c0, 0
    ldr     r0, =0x0200002B             @ 1: main RAM: 4 MB at 0x02000000
    mcr     p15, 0, r0, c6, c1, 0
    ldr     r0, =0xFFFF001D             @ 2: BIOS: 32 KB at 0xFFFF0000
    mcr     p15, 0, r0, c6, c2, 0
    ldr     r0, =0x027C001B             @ 3: data TCM: 16 KB at 0x027C0000
    mcr     p15, 0, r0, c6, c3, 0
    ldr     r0, =0x0000001D             @ 4: instruction TCM: 32 KB at 0
    mcr     p15, 0, r0, c6, c4, 0
    ldr     r0, =0x08000035             @ 5: GBA slot: 128 MB at 0x08000000
    mcr     p15, 0, r0, c6, c5, 0
    ldr     r0, =0x027FF017             @ 6: 4 KB at 0x027FF000, over region 1's mirrors
    mcr     p15, 0, r0, c6, c6, 0
    mov     r0, #0                      @ 7: off
    mcr     p15, 0, r0, c6, c7, 0
    mov     r0, #0x06                   @ main RAM and BIOS cacheable, data and code (not region 6)
    mcr     p15, 0, r0, c2, c0, 0
    mcr     p15, 0, r0, c2, c0, 1
    mov     r0, #0x02                   @ main RAM write-back
    mcr     p15, 0, r0, c3, c0, 0
    ldr     r0, =0x33333333             @ every region read/write
    mcr     p15, 0, r0, c5, c0, 2
    mcr     p15, 0, r0, c5, c0, 3
    mrc     p15, 0, r0, c1, c0, 0
    ldr     r1, =0x1005                 @ protection unit, data cache, instruction cache on
    orr     r0, r0, r1
    mcr     p15, 0, r0, c1, c0, 0

    ldr     r0, =__bss_start
    ldr     r1, =__bss_end
    mov     r2, #0
1:  cmp     r0, r1
    strlo   r2, [r0], #4
    blo     1b

    ldr     r4, =__init_array_start
    ldr     r5, =__init_array_end
2:  cmp     r4, r5                      @ compared afresh: a constructor clobbers the flags
    bhs     3f
    ldr     r0, [r4], #4
    blx     r0
    b       2b

3:  bl      nds_reset_video
    msr     cpsr_c, #0x1F               @ system mode, interrupts unmasked
    bl      main
4:  b       4b
    .pool
