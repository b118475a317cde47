// Bitbase referee for the playout bench: asks the probing library directly,
// so the engine's own probe code is not the judge of its play.
//   egbb_referee LIBRARY random MATERIAL COUNT SEED   random won positions, one FEN a line
//   egbb_referee LIBRARY probe                        a FEN a line in, its value a line out
// MATERIAL is White's men then Black's, as "KQvKR"; in the random mode half
// of the positions swap colours, and either side may be to move.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "egbb/egbb.h"

namespace {

using ProbeFn = int (*)(int, int, int, int, int, int, int, int, int);
using LoadFn = int (*)(const char*, int, int);
ProbeFn probe_fn = nullptr;

// engine piece codes: K Q R B N P = 1..6, black ones 6 higher
int code_of(char c) {
    const char* letters = "KQRBNPkqrbnp";
    const char* p = strchr(letters, c);
    // strchr also finds the terminating null, so without the test on c a zero character would come
    // out as code 13.
    return p && c ? int(p - letters) + 1 : 0;
}

struct Men {
    int side = 0;
    int king[2] = {-1, -1};
    int n = 0;
    int piece[3] = {0, 0, 0}, square[3] = {0, 0, 0};
    // False means a second king of one colour or a fourth other man; parse_fen then rejects the
    // whole line.
    bool add(int code, int sq) {
        if (code == 1 || code == 7) {
            int c = code == 7;
            if (king[c] >= 0) return false;
            king[c] = sq;
            return true;
        }
        if (n == 3) return false;
        piece[n] = code;
        square[n++] = sq;
        return true;
    }
    int value() const {
        if (king[0] < 0 || king[1] < 0) return EGBB_NO_ANSWER;
        return probe_fn(side, king[0], king[1], piece[0], square[0], piece[1], square[1], piece[2], square[2]);
    }
};

// Reads only the board and the side to move; later fields are ignored. It adds to m, so m must be
// fresh. A board without one of the kings passes here and gets its EGBB_NO_ANSWER from value().
bool parse_fen(const char* fen, Men& m) {
    int rank = 7, file = 0;
    const char* p = fen;
    for (; *p && *p != ' '; p++) {
        if (*p == '/') {
            // A slash is accepted only after exactly eight files, and none may follow the last
            // rank.
            if (file != 8 || rank == 0) return false;
            rank--, file = 0;
        } else if (*p >= '1' && *p <= '8') {
            file += *p - '0';
        } else {
            int code = code_of(*p);
            if (!code || file > 7 || !m.add(code, rank * 8 + file)) return false;
            file++;
        }
        // A digit can overshoot the rank: three men and then a 6 make 9.
        if (file > 8) return false;
    }
    if (rank != 0 || file != 8 || *p != ' ') return false;
    // The test above made sure *p is a space, so p[1] is at worst the terminating null.
    m.side = p[1] == 'b';
    return p[1] == 'w' || p[1] == 'b';
}

// Both kings must be placed, since their squares index the board directly. A zero byte marks an
// empty square.
std::string fen_of(const Men& m) {
    char board[64];
    memset(board, 0, sizeof board);
    board[m.king[0]] = 'K';
    board[m.king[1]] = 'k';
    // Codes start at 1; the underscore only fills index 0.
    for (int i = 0; i < m.n; i++) board[m.square[i]] = "_KQRBNPkqrbnp"[m.piece[i]];
    std::string out;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            char c = board[r * 8 + f];
            if (!c) {
                empty++;
                continue;
            }
            if (empty) out += char('0' + empty), empty = 0;
            out += c;
        }
        if (empty) out += char('0' + empty);
        if (r) out += '/';
    }
    out += m.side ? " b - - 0 1" : " w - - 0 1";
    return out;
}

// Draws random placements and prints those the first-named side wins. Returns 0 when count
// positions were found, 1 when the tries ran out, 2 for bad material.
int run_random(const char* material, int count, unsigned seed) {
    const char* v = strchr(material, 'v');
    if (!v || material[0] != 'K' || v[1] != 'K') return fprintf(stderr, "bad material %s\n", material), 2;
    std::vector<int> white, black;
    for (const char* p = material + 1; p < v; p++) white.push_back(code_of(*p));
    for (const char* p = v + 2; *p; p++) black.push_back(code_of(*p));
    if (white.size() + black.size() > 3) return fprintf(stderr, "too many men in %s\n", material), 2;
    // Lower-case letters give codes 7 to 12, unknown ones 0 and a further king 1, so this lets
    // through only Q, R, B, N and P.
    for (int c : white) if (c < 2 || c > 6) return fprintf(stderr, "bad material %s\n", material), 2;
    for (int c : black) if (c < 2 || c > 6) return fprintf(stderr, "bad material %s\n", material), 2;

    std::mt19937 rng(seed);
    int found = 0;
    // The cap on tries ends the loop for material that yields few wins or none.
    for (long tries = 0; found < count && tries < 10000000L; tries++) {
        const bool swap = rng() & 1;
        Men m;
        m.side = rng() & 1;
        bool used[64] = {};
        auto place = [&](int code) {
            for (;;) {
                int sq = int(rng() % 64);
                const bool pawn = code == 6 || code == 12;
                // Draws again when the square is taken or a pawn would stand on the first or last
                // rank.
                if (used[sq] || (pawn && (sq < 8 || sq >= 56))) continue;
                used[sq] = true;
                m.add(code, sq);
                return;
            }
        };
        place(swap ? 7 : 1);
        place(swap ? 1 : 7);
        for (int c : white) place(swap ? c + 6 : c);
        for (int c : black) place(swap ? c : c + 6);
        // the library refuses illegal positions; a mate already on the board is no game
        const int value = m.value();
        if (value == EGBB_NO_ANSWER || value == 0 || value == -EGBB_WIN) continue;
        const int strong = swap ? 1 : 0;
        // The value is seen from the side to move, so a win for the strong side is positive on its
        // own turn and negative on the other's. Without a swap strong is 0: side 1 with a negative
        // value is kept, side 1 with a positive one is skipped.
        if ((value > 0) != (m.side == strong)) continue;
        printf("%s\n", fen_of(m).c_str());
        found++;
    }
    return found == count ? 0 : 1;
}

// Answers every line read, an unparsable one with EGBB_NO_ANSWER, so output stays in step with
// input. The flush lets a program on the other end of a pipe read each answer before it sends the
// next line.
int run_probe() {
    char line[512];
    while (fgets(line, sizeof line, stdin)) {
        Men m;
        printf("%d\n", parse_fen(line, m) ? m.value() : EGBB_NO_ANSWER);
        fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIBRARY probe | random MATERIAL COUNT SEED\n", argv[0]);
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto load = lib ? reinterpret_cast<LoadFn>(dlsym(lib, "load_egbb_5men")) : nullptr;
    probe_fn = lib ? reinterpret_cast<ProbeFn>(dlsym(lib, "probe_egbb_5men")) : nullptr;
    if (!load || !probe_fn) return fprintf(stderr, "cannot load %s\n", argv[1]), 2;
    std::string folder(argv[1]);
    // Keeps the slash: "lib/x.so" gives "lib/". Without a slash rfind returns npos, npos + 1 wraps
    // to 0 and the folder is empty.
    folder = folder.substr(0, folder.rfind('/') + 1);
    if (load(folder.c_str(), 0, 1) <= 0) return fprintf(stderr, "no tables next to %s\n", argv[1]), 2;

    if (!strcmp(argv[2], "probe")) return run_probe();
    if (!strcmp(argv[2], "random") && argc == 6) return run_random(argv[3], atoi(argv[4]), unsigned(atol(argv[5])));
    fprintf(stderr, "usage: %s LIBRARY probe | random MATERIAL COUNT SEED\n", argv[0]);
    return 2;
}
