// The built-in net: the build's nets/default.nnue, assembled into the binary
// so the engine has it wherever it is started.
#include "eval/nnue/nnue.h"

#ifndef KORVANE_DEFAULT_NET
#error "the build names the built-in net file in KORVANE_DEFAULT_NET"
#endif

asm(".section .rodata\n"
    ".balign 64\n"
    ".global korvane_builtin_net\n"
    ".hidden korvane_builtin_net\n"
    ".global korvane_builtin_net_end\n"
    ".hidden korvane_builtin_net_end\n"
    "korvane_builtin_net:\n"
    ".incbin \"" KORVANE_DEFAULT_NET "\"\n"
    "korvane_builtin_net_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" __attribute__((visibility("hidden"))) const u8 korvane_builtin_net[];
extern "C" __attribute__((visibility("hidden"))) const u8 korvane_builtin_net_end[];

const u8* nnue_builtin_bytes(size_t& size) {
    size = size_t(korvane_builtin_net_end - korvane_builtin_net);
    return korvane_builtin_net;
}
