// The weights tuner: fits the evaluation terms to game results.
//
//   tune extract OUT.txt [--every N] [--skip PLIES] GAMES.pgn...
//       replays the games; every N-th position (chosen by a hash of the
//       position, so the same games give the same set) out of check and past
//       the first PLIES half-moves is resolved by a capture search, and its
//       quiet leaf goes to OUT with the game's result.
//   tune fit DATA.txt OUT-weights.txt [--epochs N] [--rounds R] [--jobs J]
//            [--rate LR] [--start FILE] [--all] [--adam] [--l2 L] [--freeze WORD,...]
//       the static score s of every leaf, white's view, through the logistic
//       1 / (1 + 10^(-K s / 400)) against the result; K is fitted first.
//       Each round measures, for every term value, how the score of every
//       position moves with it (finite differences of the real evaluation,
//       J processes), then runs N epochs of gradient steps with momentum
//       (or Adam) over that linear model and rounds the values. A tenth of
//       the games is held out of the fit. The loss is printed every epoch, the measured
//       loss of the real evaluation after every round.
//
// Divisors, and number terms whose built-in values are all below 10 in
// size (counts and multipliers of the king-safety sums), stay fixed unless
// --all is given: one step of them is no small change.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/attack.h"
#include "eval/terms.h"
#include "eval/weights.h"
#include "search/processor.h"

namespace {

constexpr int MATE_LIMIT = 10000;
constexpr int QS_MAX_PLY = 16;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

u64 fnv(const std::string& s, u64 h = 1469598103934665603ULL) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}

SEARCHER& engine() {
    static SEARCHER* s = [] {
        initmagicmoves();
        init_in_between();
        init_processors();
        SEARCHER* p = &processors[0]->searchers[0];
        p->smp.processor_id = 0;
        pre_calculate();
        return p;
    }();
    return *s;
}

// the static score, white's view, with the caches out of the way
int white_eval(SEARCHER& s) {
    PROCESSOR* p = processors[0];
    p->pawn_hash_tab[u32(s.pos.pawn_hash_key) & PROCESSOR::pawn_hash_tab_mask].checksum ^= 1;
    const int e = s.eval(true);
    return s.pos.player == white ? e : -e;
}

bool own_king_attacked(SEARCHER& s) {
    // after a move: the side that moved is `opponent`
    return s.pos.attacks(s.pos.player, s.pos.plist[COMBINE(s.pos.opponent, king)]->sq);
}

// ---- capture search to a quiet leaf ----
int quiesce(SEARCHER& s, int alpha, int beta, int qply, std::vector<u32>& pv) {
    pv.clear();
    int stand = s.eval(true);
    if (stand >= beta || qply >= QS_MAX_PLY) return stand;
    if (stand > alpha) alpha = stand;
    s.pstack->count = 0;
    s.gen_caps();
    std::vector<u32> moves(s.pstack->move_st, s.pstack->move_st + s.pstack->count);
    // most valuable victim first
    std::sort(moves.begin(), moves.end(), [](u32 a, u32 b) {
        return piece_see_v[m_capture(a)] * 8 - piece_see_v[m_piece(a)] >
               piece_see_v[m_capture(b)] * 8 - piece_see_v[m_piece(b)];
    });
    std::vector<u32> child;
    for (u32 m : moves) {
        if (s.pos.see(m) < 0) continue;
        s.PUSH_MOVE(m);
        if (own_king_attacked(s)) {
            s.POP_MOVE();
            continue;
        }
        const int v = -quiesce(s, -beta, -alpha, qply + 1, child);
        s.POP_MOVE();
        if (v > alpha) {
            alpha = v;
            pv.assign(1, m);
            pv.insert(pv.end(), child.begin(), child.end());
            if (v >= beta) break;
        }
    }
    return alpha;
}

// ---- PGN replay ----
struct GAME_READER {
    FILE* f;
    std::string line;
    bool next_line() {
        char buf[8192];
        if (!fgets(buf, sizeof buf, f)) return false;
        line = buf;
        return true;
    }
};

std::string tag_value(const std::string& line) {
    const size_t a = line.find('"'), b = line.rfind('"');
    return a == std::string::npos || b <= a ? "" : line.substr(a + 1, b - a - 1);
}

struct EXTRACT {
    int every = 4, skip = 12;
    long games = 0, positions = 0, bad_games = 0, repeated = 0;
    FILE* out = nullptr;
    std::unordered_set<u64> seen;   // a leaf and result met before is not written again
};

void emit(EXTRACT& x, SEARCHER& s, double result, int game_ply) {
    if (game_ply < x.skip || s.pos.hply_in_check() || s.pos.all_man_c <= 3) return;
    char fen[256];
    s.pos.get_fen(fen);
    if (fnv(fen, 0x9e3779b97f4a7c15ULL) % u64(x.every)) return;
    std::vector<u32> pv;
    const int v = quiesce(s, -MATE_SCORE, MATE_SCORE, 0, pv);
    if (std::abs(v) > MATE_LIMIT) return;
    int done = 0;
    for (u32 m : pv) {
        s.PUSH_MOVE(m);
        done++;
    }
    s.pos.get_fen(fen);
    while (done--) s.POP_MOVE();
    if (!x.seen.insert(fnv(fen, u64(result * 2) + 1)).second) {
        x.repeated++;
        return;
    }
    fprintf(x.out, "%s;%.1f;%ld\n", fen, result, x.games);
    x.positions++;
}

void extract_file(EXTRACT& x, const char* file) {
    SEARCHER& s = engine();
    GAME_READER r{fopen(file, "r"), {}};
    if (!r.f) {
        fprintf(stderr, "tune: cannot read %s\n", file);
        return;
    }
    double result = -1;
    std::string fen;
    bool in_moves = false, broken = false;
    int depth = 0, game_ply = 0;
    while (r.next_line()) {
        const std::string& l = r.line;
        if (l[0] == '[') {
            if (in_moves) {   // the previous game is over
                in_moves = false;
                result = -1;
                fen.clear();
            }
            if (!l.compare(0, 8, "[Result ")) {
                const std::string v = tag_value(l);
                result = v == "1-0" ? 1.0 : v == "0-1" ? 0.0 : v == "1/2-1/2" ? 0.5 : -1;
            } else if (!l.compare(0, 5, "[FEN ")) {
                fen = tag_value(l);
            }
            continue;
        }
        if (!in_moves) {
            if (l.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            in_moves = true;
            broken = false;
            depth = 0;
            game_ply = 0;
            x.games++;
            s.set_board(fen.empty() ? start_fen : fen.c_str());
        }
        if (broken || result < 0) continue;
        std::string text = l;
        char* save = nullptr;
        for (char* t = strtok_r(text.data(), " \t\r\n", &save); t; t = strtok_r(nullptr, " \t\r\n", &save)) {
            if (strchr(t, '{') || strchr(t, '(')) depth++;
            if (strchr(t, '}') || strchr(t, ')')) {
                depth = std::max(depth - 1, 0);
                continue;
            }
            if (depth || strchr(t, '.') || strchr(t, '*') || (strchr(t, '-') && isdigit((unsigned char)t[0])))
                continue;
            char san[32];
            snprintf(san, sizeof san, "%s", t);
            san[strcspn(san, "?!")] = 0;
            u32 move = 0;
            if (s.pos.hply >= MAX_GAME_PLY - 8 || !s.pos.san_mov(move, san) || !move) {
                broken = true;
                x.bad_games++;
                break;
            }
            s.pos.do_move(move);
            game_ply++;
            emit(x, s, result, game_ply);
        }
    }
    fclose(r.f);
}

int extract(int argc, char** argv) {
    if (argc < 2) return fprintf(stderr, "usage: tune extract OUT.txt [--every N] [--skip PLIES] GAMES.pgn...\n"), 1;
    EXTRACT x;
    x.out = fopen(argv[0], "w");
    if (!x.out) return fprintf(stderr, "tune: cannot write %s\n", argv[0]), 1;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--every") && i + 1 < argc) x.every = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--skip") && i + 1 < argc) x.skip = atoi(argv[++i]);
        else files.push_back(argv[i]);
    }
    SEARCHER::pv_print_style = 1;
    for (const char* f : files) {
        const long before = x.positions;
        extract_file(x, f);
        printf("%s: %ld positions\n", f, x.positions - before);
    }
    fclose(x.out);
    printf("%ld games (%ld not replayed to the end), %ld positions to %s (%ld repeats left out)\n", x.games,
           x.bad_games, x.positions, argv[0], x.repeated);
    return 0;
}

// ---- fitting ----
struct PARAM {
    const TERM* term;
    int index;
    int initial;
    double value;
    // Adam's moments
    double m = 0, v = 0;
};

enum PCSQ_KIND { NOT_PCSQ, PCSQ_TABLE, MATERIAL };

struct POSITION_SET {
    std::vector<std::string> fens;
    std::vector<float> result;
    std::vector<float> base;          // score at the linearisation point
    std::vector<u32> start;           // coefficients of position i: [start[i], start[i + 1])
    std::vector<u16> param;
    std::vector<float> coef;
    std::vector<char> held;           // held out of the fit, to see overfitting
};

double sigmoid(double s, double k) { return 1.0 / (1.0 + std::pow(10.0, -k * s / 400.0)); }

double loss_of(const std::vector<float>& score, const std::vector<float>& result, double k) {
    double sum = 0;
    for (size_t i = 0; i < score.size(); i++) {
        const double d = result[i] - sigmoid(score[i], k);
        sum += d * d;
    }
    return sum / double(score.size());
}

// mean loss of the fitted and of the held-out positions
std::pair<double, double> split_loss(const POSITION_SET& d, double k) {
    double sum[2] = {0, 0};
    long n[2] = {0, 0};
    for (size_t i = 0; i < d.base.size(); i++) {
        const double e = d.result[i] - sigmoid(d.base[i], k);
        sum[int(d.held[i])] += e * e;
        n[int(d.held[i])]++;
    }
    return {sum[0] / double(std::max(n[0], 1L)), sum[1] / double(std::max(n[1], 1L))};
}

double fit_k(const std::vector<float>& score, const std::vector<float>& result) {
    double lo = 0.1, hi = 3.0;
    for (int it = 0; it < 60; it++) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (loss_of(score, result, a) < loss_of(score, result, b)) hi = b;
        else lo = a;
    }
    return (lo + hi) / 2;
}

PCSQ_KIND pcsq_kind(const TERM& t) {
    const std::string n = t.name;
    if (n == "MATERIAL_MID" || n == "MATERIAL_END") return MATERIAL;
    if (n.size() > 5 && n.compare(n.size() - 5, 5, "_PCSQ") == 0) return PCSQ_TABLE;
    return NOT_PCSQ;
}

int pcsq_type(const TERM& t) {
    static const char* const names[7] = {"", "KING_PCSQ", "QUEEN_PCSQ", "ROOK_PCSQ", "BISHOP_PCSQ", "KNIGHT_PCSQ", "PAWN_PCSQ"};
    for (int k = 1; k < 7; k++)
        if (!strcmp(t.name, names[k])) return k;
    return 0;
}

void set_all(const std::vector<PARAM>& ps) {
    for (const PARAM& p : ps) term_set(*p.term, p.index, int(std::lround(p.value)));
    pre_calculate();
}

// The coefficients of positions [from, to) by every fourth job: score
// changes of the real evaluation for a step of each value.
void linearise_part(const POSITION_SET& d, const std::vector<PARAM>& ps, size_t job, size_t jobs, FILE* out) {
    SEARCHER& s = engine();
    constexpr int STEP = 4;
    std::vector<std::pair<u16, float>> row;
    for (size_t i = job; i < d.fens.size(); i += jobs) {
        s.set_board(d.fens[i].c_str());
        const int e0 = white_eval(s);
        row.clear();
        for (size_t k = 0; k < ps.size(); k++) {
            const PARAM& p = ps[k];
            const int v = term_get(*p.term, p.index);
            int e1;
            const PCSQ_KIND kind = pcsq_kind(*p.term);
            if (kind == PCSQ_TABLE) {
                // only the sums move: change them for the men on that square
                const int type = pcsq_type(*p.term);
                const int sq = p.index & ~8, end = p.index & 8;
                int moved = 0;
                for (int c = white; c <= black; c++) {
                    const int at = c == white ? sq : MIRRORR(sq);
                    if (s.pos.board[at] == COMBINE(c, type)) {
                        s.pos.pcsq_score[c].add(end ? 0 : STEP, end ? STEP : 0);
                        moved |= 1 << c;
                    }
                }
                if (!moved) continue;
                e1 = white_eval(s);
                for (int c = white; c <= black; c++)
                    if (moved >> c & 1) s.pos.pcsq_score[c].sub(end ? 0 : STEP, end ? STEP : 0);
            } else if (kind == MATERIAL) {
                if (!s.pos.man_c[COMBINE(white, p.index)] && !s.pos.man_c[COMBINE(black, p.index)]) continue;
                term_set(*p.term, p.index, v + STEP);
                weights_changed(s.pos);
                e1 = white_eval(s);
                term_set(*p.term, p.index, v);
                weights_changed(s.pos);
            } else {
                term_set(*p.term, p.index, v + STEP);
                e1 = white_eval(s);
                term_set(*p.term, p.index, v);
            }
            if (e1 != e0) row.push_back({u16(k), float(e1 - e0) / STEP});
        }
        const u32 n = u32(row.size());
        fwrite(&i, sizeof i, 1, out);
        fwrite(&e0, sizeof e0, 1, out);
        fwrite(&n, sizeof n, 1, out);
        fwrite(row.data(), sizeof row[0], n, out);
    }
}

void linearise(POSITION_SET& d, const std::vector<PARAM>& ps, int jobs) {
    std::vector<FILE*> files;
    std::vector<pid_t> pids;
    for (int j = 0; j < jobs; j++) {
        FILE* f = tmpfile();
        files.push_back(f);
        fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            linearise_part(d, ps, size_t(j), size_t(jobs), f);
            fflush(f);
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t p : pids) waitpid(p, nullptr, 0);
    const size_t n = d.fens.size();
    std::vector<std::vector<std::pair<u16, float>>> rows(n);
    d.base.assign(n, 0);
    for (FILE* f : files) {
        rewind(f);
        size_t i;
        int e0;
        u32 k;
        while (fread(&i, sizeof i, 1, f) == 1 && fread(&e0, sizeof e0, 1, f) == 1 && fread(&k, sizeof k, 1, f) == 1) {
            rows[i].resize(k);
            if (k && fread(rows[i].data(), sizeof rows[i][0], k, f) != k) break;
            d.base[i] = float(e0);
        }
        fclose(f);
    }
    d.start.assign(1, 0);
    d.param.clear();
    d.coef.clear();
    for (auto& r : rows) {
        for (auto& [k, c] : r) {
            d.param.push_back(k);
            d.coef.push_back(c);
        }
        d.start.push_back(u32(d.param.size()));
    }
}

int fit(int argc, char** argv) {
    if (argc < 2)
        return fprintf(stderr, "usage: tune fit DATA.txt OUT.txt [--epochs N] [--rounds R] [--jobs J] [--rate LR] [--start FILE] [--all] [--adam] [--l2 L] [--freeze WORD,...]\n"), 1;
    int epochs = 100, rounds = 3, jobs = 2;
    double rate = 1.0;
    double l2 = 0;   // pull toward the starting values: L * sum of squared changes joins the loss
    bool all = false, adam = false;
    std::vector<std::string> frozen;   // names holding any of these words stay fixed
    const char* start = nullptr;
    for (int i = 2; i < argc; i++) {
        if (!strcmp(argv[i], "--epochs") && i + 1 < argc) epochs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--jobs") && i + 1 < argc) jobs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--rate") && i + 1 < argc) rate = atof(argv[++i]);
        else if (!strcmp(argv[i], "--start") && i + 1 < argc) start = argv[++i];
        else if (!strcmp(argv[i], "--all")) all = true;
        else if (!strcmp(argv[i], "--adam")) adam = true;
        else if (!strcmp(argv[i], "--l2") && i + 1 < argc) l2 = atof(argv[++i]);
        else if (!strcmp(argv[i], "--freeze") && i + 1 < argc) {
            std::string list = argv[++i];
            for (size_t a = 0, b; a <= list.size(); a = b + 1) {
                b = list.find(',', a);
                if (b == std::string::npos) b = list.size();
                if (b > a) frozen.push_back(list.substr(a, b - a));
            }
        }
        else return fprintf(stderr, "tune: unknown option %s\n", argv[i]), 1;
    }
    const double t0 = now();
    engine();   // the tables before any weights are read
    if (start) {
        const std::vector<std::string> errors = weights_load(start);
        for (const std::string& e : errors) fprintf(stderr, "tune: %s\n", e.c_str());
        if (!errors.empty()) return 1;
        pre_calculate();
    }

    // the data, and the hash that names it
    POSITION_SET d;
    FILE* f = fopen(argv[0], "r");
    if (!f) return fprintf(stderr, "tune: cannot read %s\n", argv[0]), 1;
    char line[512];
    u64 hash = 1469598103934665603ULL;
    while (fgets(line, sizeof line, f)) {
        hash = fnv(line, hash);
        // FEN;result;game: a tenth of the games is held out whole, since
        // the positions of one game are alike
        char* semi = strchr(line, ';');
        if (!semi) continue;
        *semi = 0;
        const char* game = strchr(semi + 1, ';');
        d.fens.push_back(line);
        d.result.push_back(float(atof(semi + 1)));
        d.held.push_back(char(fnv(game ? game + 1 : line, 0x51ed270b27ULL) % 10 == 0));
    }
    fclose(f);
    if (d.fens.empty()) return fprintf(stderr, "tune: no positions in %s\n", argv[0]), 1;
    printf("data %s: %zu positions, hash %016llx\n", argv[0], d.fens.size(), (unsigned long long)hash);

    std::vector<PARAM> ps;
    for (const TERM& t : term_list()) {
        if (!t.writable()) continue;
        int biggest = 0;
        for (int i = 0; i < t.values(); i++) biggest = std::max(biggest, std::abs(term_get(t, i)));
        if (!all && t.kind == TERM_KIND::number && biggest < 10 && pcsq_kind(t) == NOT_PCSQ) continue;
        bool fixed = false;
        for (const std::string& w : frozen) fixed |= std::strstr(t.name, w.c_str()) != nullptr;
        if (fixed) continue;
        for (int i = 0; i < t.values(); i++) {
            // the king's material never changes hands; off-board pawn ranks are never read
            if (pcsq_kind(t) == MATERIAL && i < 2) continue;
            if (pcsq_type(t) == pawn && ((i >> 4) == 0 || (i >> 4) == 7)) continue;
            ps.push_back({&t, i, term_get(t, i), double(term_get(t, i))});
        }
    }
    printf("%zu values of %zu terms to fit, %d jobs\n", ps.size(), term_list().size(), jobs);

    double k = 0;
    for (int round = 1; round <= rounds; round++) {
        const double tl = now();
        linearise(d, ps, jobs);
        if (round == 1) {
            k = fit_k(d.base, d.result);   // on all positions: K only sets the scale
            printf("K %.4f\n", k);
        }
        const auto [fitted, held] = split_loss(d, k);
        printf("round %d: measured loss %.6f, held-out %.6f, %zu coefficients, %.0f s\n", round, fitted, held,
               d.coef.size(), now() - tl);
        fflush(stdout);
        std::vector<double> at(ps.size());
        for (size_t j = 0; j < ps.size(); j++) at[j] = ps[j].value = term_get(*ps[j].term, ps[j].index);
        const double b1 = 0.9, b2 = 0.999, eps = 1e-8, ln10 = std::log(10.0);
        std::vector<double> grad(ps.size());
        double scale = 0;
        for (int e = 1; e <= epochs; e++) {
            std::fill(grad.begin(), grad.end(), 0.0);
            double sum = 0, held_sum = 0;
            long fitted_n = 0;
            for (size_t i = 0; i < d.fens.size(); i++) {
                double sc = d.base[i];
                for (u32 c = d.start[i]; c < d.start[i + 1]; c++) sc += d.coef[c] * (ps[d.param[c]].value - at[d.param[c]]);
                const double p = sigmoid(sc, k), r = d.result[i];
                if (d.held[i]) {
                    held_sum += (r - p) * (r - p);
                    continue;
                }
                fitted_n++;
                sum += (r - p) * (r - p);
                const double g = -2 * (r - p) * p * (1 - p) * k * ln10 / 400;
                for (u32 c = d.start[i]; c < d.start[i + 1]; c++) grad[d.param[c]] += g * d.coef[c];
            }
            const double n = double(std::max(fitted_n, 1L));
            // Plain steps with momentum move a value by its gradient, so a
            // square seldom occupied moves little; the first epoch's largest
            // gradient sets the scale (rate = its step). Adam moves every
            // value alike, rare ones too.
            if (e == 1) {
                double biggest = 0;
                for (double g : grad) biggest = std::max(biggest, std::abs(g / n));
                scale = biggest > 0 ? rate / biggest : 0;
            }
            for (size_t j = 0; j < ps.size(); j++) {
                PARAM& p = ps[j];
                const double g = grad[j] / n + 2 * l2 * (p.value - p.initial);
                if (adam) {
                    p.m = b1 * p.m + (1 - b1) * g;
                    p.v = b2 * p.v + (1 - b2) * g * g;
                    const double mh = p.m / (1 - std::pow(b1, e)), vh = p.v / (1 - std::pow(b2, e));
                    p.value -= rate * mh / (std::sqrt(vh) + eps);
                } else {
                    p.m = b1 * p.m + scale * g;
                    p.value -= p.m;
                }
                p.value = std::clamp(p.value, -32768.0, 32767.0);
            }
            printf("round %d epoch %d loss %.6f held-out %.6f\n", round, e, sum / n,
                   held_sum / double(std::max(long(d.fens.size()) - fitted_n, 1L)));
        }
        set_all(ps);
        for (PARAM& p : ps) p.m = p.v = 0;
        fflush(stdout);
    }
    linearise(d, ps, jobs);
    const auto [fitted, held] = split_loss(d, k);
    printf("final measured loss %.6f, held-out %.6f\n", fitted, held);

    if (!weights_save(argv[1])) return fprintf(stderr, "tune: cannot write %s\n", argv[1]), 1;
    // the biggest moves, by term
    std::vector<std::pair<double, std::string>> moved;
    for (const TERM& t : term_list()) {
        double sum = 0;
        int n = 0;
        for (const PARAM& p : ps)
            if (p.term == &t) sum += std::abs(term_get(t, p.index) - p.initial), n++;
        if (n) moved.push_back({sum / n, t.name});
    }
    std::sort(moved.rbegin(), moved.rend());
    printf("mean change by term:");
    for (size_t i = 0; i < moved.size() && i < 15; i++) printf(" %s %.1f", moved[i].second.c_str(), moved[i].first);
    printf("\nwrote %s, %.0f s\n", argv[1], now() - t0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !strcmp(argv[1], "extract")) return extract(argc - 2, argv + 2);
    if (argc >= 2 && !strcmp(argv[1], "fit")) return fit(argc - 2, argv + 2);
    fprintf(stderr, "usage: tune extract OUT.txt [--every N] [--skip PLIES] GAMES.pgn...\n"
                    "       tune fit DATA.txt OUT-weights.txt [--epochs N] [--rounds R] [--jobs J] [--rate LR] [--start FILE] [--all] [--adam] [--l2 L] [--freeze WORD,...]\n");
    return 1;
}
