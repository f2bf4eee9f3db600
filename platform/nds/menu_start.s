@ menu_start.s: the entry of a leftovers test ROM. The linker script puts
@ this section ahead of the start-up code (crt0.s), so it runs first, as a
@ flash card's menu would have: with a stack of its own near the top of main
@ RAM (nothing is there yet), it leaves the menu's state (menu_leftovers.cpp),
@ then goes on into the ordinary start-up.

    .section .crt0_leftover, "ax"
    .arm
    .global _menu_start
_menu_start:
    ldr     sp, =0x023BF000
    bl      nds_menu_leftovers
    b       _start
    .pool
