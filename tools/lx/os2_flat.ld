/* The OS/2 program in OS/2's flat model, linked where its objects load:
   the code object (code, then constants) at 64 KB, where a program's first
   object goes, and the data object (initialized data, then the zeroed) at
   the next 64 KB boundary.  The LX writer (write_lx) adds the stack object
   above the data and turns every call into DOSCALLS, left unresolved here,
   into an import fixup; the relocations it reads are kept (--emit-relocs). */
ENTRY(GrimtokEntry)

PHDRS {
    code PT_LOAD;
    data PT_LOAD;
}

SECTIONS {
    . = 0x10000;
    .text : { *(.text.unlikely .text.unlikely.*) *(.text.startup .text.startup.*) *(.text .text.*) } :code
    .rodata : { *(.rodata .rodata.*) } :code
    . = ALIGN(0x10000);
    .data : { *(.data .data.*) } :data
    .bss : { *(.bss .bss.*) *(COMMON) } :data
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
