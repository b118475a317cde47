// Evaluations per second over an EPD file: full evaluations (eval hash off,
// pawn hash warm), full evaluations that also miss the pawn hash, and eval
// hash hits. Positions are set up in groups of slots and evaluated round
// robin, so consecutive calls see different positions.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/attack.h"
#include "search/processor.h"

namespace {

constexpr int SLOTS = 16;     // positions evaluated round robin
constexpr int ROUNDS = 2000;  // calls per position and mode

std::vector<std::string> read_fens(const char* file) {
    std::vector<std::string> fens;
    FILE* f = fopen(file, "r");
    if (!f) return fens;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        char b[128], side[8], castle[8], ep[8];
        if (sscanf(line, "%127s %7s %7s %7s", b, side, castle, ep) != 4) continue;
        fens.push_back(std::string(b) + " " + side + " " + castle + " " + ep);
    }
    fclose(f);
    return fens;
}

enum Mode { FULL, PAWN_MISS, HASH_HIT };

double run(const std::vector<std::string>& fens, Mode mode, long& calls, long& checksum) {
    PROCESSOR* p = processors[0];
    double seconds = 0;
    for (size_t first = 0; first < fens.size(); first += SLOTS) {
        const int n = int(std::min<size_t>(SLOTS, fens.size() - first));
        SEARCHER* s[SLOTS];
        for (int i = 0; i < n; i++) {
            s[i] = &p->searchers[1 + i];
            s[i]->smp.processor_id = 0;
            s[i]->set_board(fens[first + i].c_str());
            checksum += s[i]->eval(mode != HASH_HIT);   // warms the tables
        }
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < ROUNDS; r++) {
            for (int i = 0; i < n; i++) {
                if (mode == PAWN_MISS)
                    p->pawn_hash_tab[u32(s[i]->pos.pawn_hash_key) & PROCESSOR::pawn_hash_tab_mask].checksum ^= 1;
                checksum += s[i]->eval(mode != HASH_HIT);
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        calls += long(n) * ROUNDS;
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = argc > 1 ? argv[1] : "tests/data/quiet-positions.epd";
    const std::vector<std::string> fens = read_fens(file);
    if (fens.empty()) {
        fprintf(stderr, "no positions in %s\n", file);
        return 1;
    }
    initmagicmoves();
    init_in_between();
    init_processors();
    pre_calculate();
    printf("%zu positions from %s, %d rounds each\n", fens.size(), file, ROUNDS);
    const char* names[] = {"full eval, eval hash off", "full eval, pawn hash miss", "eval hash hit"};
    for (Mode mode : {FULL, PAWN_MISS, HASH_HIT}) {
        long calls = 0, checksum = 0;
        const double t = run(fens, mode, calls, checksum);
        printf("%-28s %10.0f evals/s  %7.1f ns/eval  (checksum %ld)\n", names[mode], calls / t, 1e9 * t / calls,
               checksum);
    }
    return 0;
}
