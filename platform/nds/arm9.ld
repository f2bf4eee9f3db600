/* arm9.ld: the main processor's program, loaded whole into main RAM at its
   link address (so .data needs no copy); .bss and the heap follow it. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    ram : ORIGIN = 0x02000000, LENGTH = 0x3BFE00
}

SECTIONS {
    .text : {
        KEEP(*(.crt0_leftover))   /* a leftovers test ROM's entry (menu_start.s), else nothing */
        KEEP(*(.crt0))
        KEEP(*(.card_driver))
        *(.text .text.* .gnu.linkonce.t.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
        KEEP(*(.init)) KEEP(*(.fini))
    } > ram
    .rodata : ALIGN(4) { *(.rodata .rodata.* .gnu.linkonce.r.*) } > ram
    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > ram
    .ARM.exidx : {
        __exidx_start = .;
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        __exidx_end = .;
    } > ram
    .preinit_array : ALIGN(4) {
        __preinit_array_start = .;
        KEEP(*(.preinit_array))
        __preinit_array_end = .;
    } > ram
    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > ram
    .fini_array : ALIGN(4) {
        __fini_array_start = .;
        KEEP(*(SORT(.fini_array.*)))
        KEEP(*(.fini_array))
        __fini_array_end = .;
    } > ram
    .data : ALIGN(4) { *(.data .data.* .gnu.linkonce.d.*) . = ALIGN(4); } > ram
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* .gnu.linkonce.b.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > ram
    end = .;
    _end = .;
    __heap_end = ORIGIN(ram) + LENGTH(ram);
}
