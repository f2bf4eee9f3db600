@ card_driver.s: the card-driver area. A flash card's loader, or the emulator,
@ finds it by its signature and copies the card's own driver over it; the
@ program then reads and writes the card's 512-byte sectors through the entry
@ points at its offsets 0x68-0x7C. Until a driver is copied in, every entry
@ fails (returns 0). 32 KB are reserved: the size loaders expect, room for
@ any driver (some patchers refuse a smaller area, others write past it).
@
@ offset  field
@ 0x00    signature word and text (12 bytes; found once in the ROM)
@ 0x0C    version 1; log2 of the driver's size; fix-up flags; log2 of the room
@ 0x10    name: the loaders patch only an area named "Default (No interface)"
@ 0x40    run-time address of the area; end of the driver's code and data
@ 0x48    interworking glue, GOT and BSS ranges (none in the stub)
@ 0x60    device type; features
@ 0x68    entries: start-up, is-inserted, read, write, clear status, shut down

    .section .card_driver, "ax"
    .arm
    .align 6
    .global card_driver_area
card_driver_area:
    .word   0xBF8DA5ED
    .byte   0x20, 0x43, 0x68, 0x69, 0x73, 0x68, 0x6D, 0x00
    .byte   1                           @ version
    .byte   7                           @ the stub's size: 128 bytes and its code, under 2^7
    .byte   0                           @ no fix-ups
    .byte   15                          @ 32 KB of room
name:
    .ascii  "Default (No interface)"
    .space  48 - (. - name)
    .word   card_driver_area            @ 0x40
    .word   stub_end                    @ 0x44
    .word   0, 0, 0, 0, 0, 0            @ 0x48-0x5C
    .ascii  "NONE"                      @ 0x60
    .word   0                           @ 0x64: no features
    .word   stub_fail, stub_fail, stub_fail, stub_fail, stub_fail, stub_fail
stub_fail:
    mov     r0, #0
    bx      lr
stub_end:
    .space  32768 - (. - card_driver_area)
