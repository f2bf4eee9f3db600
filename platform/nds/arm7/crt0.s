@ crt0.s: the second processor's start-up code. The loader has copied the
@ program into the processor's own work RAM at its link address.
@ Interrupts off, a stack for each mode near the top of work RAM (the top
@ words are the BIOS's), .bss zeroed, then main with interrupts unmasked.

    .section .crt0, "ax"
    .arm
    .global _start
_start:
    mov     r0, #0x04000000
    mov     r1, #0
    str     r1, [r0, #0x208]            @ IME = 0
    msr     cpsr_c, #0xD2               @ IRQ mode
    ldr     sp, =0x0380FF80
    msr     cpsr_c, #0xD3               @ supervisor mode
    ldr     sp, =0x0380FFC0
    msr     cpsr_c, #0xDF               @ system mode
    ldr     sp, =0x0380FD80

    ldr     r0, =__bss_start
    ldr     r1, =__bss_end
    mov     r2, #0
1:  cmp     r0, r1
    strlo   r2, [r0], #4
    blo     1b

    msr     cpsr_c, #0x1F               @ system mode, interrupts unmasked
    ldr     r0, =main
    mov     lr, pc
    bx      r0
2:  b       2b
    .pool
