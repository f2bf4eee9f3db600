/* arm7.ld: the second processor's program, in its own 64 KB of work RAM. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    wram : ORIGIN = 0x03800000, LENGTH = 0xF000
}

SECTIONS {
    .text : { KEEP(*(.crt0)) *(.text .text.*) *(.glue_7 .glue_7t .v4_bx) } > wram
    .rodata : ALIGN(4) { *(.rodata .rodata.*) } > wram
    .data : ALIGN(4) { *(.data .data.*) . = ALIGN(4); } > wram
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > wram
    /DISCARD/ : { *(.ARM.exidx* .ARM.extab*) }
}
