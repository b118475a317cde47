// Stand-ins for what the interpreter calls before the owning folder has built
// it. Each does the least harmful thing. Whoever builds the real function
// deletes its stand-in here (and the whole group once it is empty).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/searcher.h"
#include "driver/commands.h"
#include "smp/processor.h"

// ---- search/ ----
void cmd_runsearch(const char*) {}
