// The game's container, placed in a read-only section by the assembler.
#include "GameCode.h"

// Embeds the bytes of the file that GAME_CONTAINER_FILE names between two labels, so the accessors
// need only the first label's address and the distance between both; the zero byte after the end
// label is not counted.
asm(".section .rodata\n"
    ".balign 16\n"
    ".global tindral_container_begin\n"
    ".hidden tindral_container_begin\n"
    "tindral_container_begin:\n"
    ".incbin \"" GAME_CONTAINER_FILE "\"\n"
    ".global tindral_container_end\n"
    ".hidden tindral_container_end\n"
    "tindral_container_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const uint8_t tindral_container_begin[];
extern "C" const uint8_t tindral_container_end[];

const uint8_t* GameContainer_Data() { return tindral_container_begin; }
size_t GameContainer_Size() { return static_cast<size_t>(tindral_container_end - tindral_container_begin); }
