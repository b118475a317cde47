// Training data for the net from the engine's own games: self-play at a
// node limit from random openings, one line a kept position,
// `FEN | score | result`, appended to one file. `datagen --help` lists the
// options; tune/README.md tells the rules.
//
// The search's state is process-wide, so every worker is a process of its
// own that plays its games with one search thread and sends each finished
// game to the parent through a pipe; the parent appends whole games to the
// file as they come, so a run killed at any time keeps what it made.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "board/attack.h"
#include "eval/bitbase.h"
#include "eval/nnue/nnue.h"
#include "search/hash.h"
#include "search/hooks.h"
#include "search/processor.h"
#include "search/report.h"
#include "search/run.h"
#include "search/syzygy.h"
#include "tune/adjudicate.h"

namespace {

constexpr int HARD_FACTOR = 8;          // an iteration is cut at this many times the soft limit
constexpr unsigned POLL_NODES = 256;    // how often a search looks at its node count
constexpr int OPENING_LIMIT = 1000;     // openings scored beyond this are dropped
constexpr int MIN_KEPT_PLY = 17;        // positions before this game ply are too close to the opening
constexpr int MAX_GAME_PLIES = MAX_GAME_PLY - 24;   // room for the search's own plies

struct OPTIONS {
    int threads = 1;
    long games = 0;       // 0: no limit
    long positions = 0;   // 0: no limit
    u64 nodes = 5000;
    u64 seed = 1;
    int hash_mb = 16;
    std::string out;
    std::string egbb;     // bitbase folder; empty: none
    int egbb_cache = 16;
    std::string syzygy;   // Syzygy folders; empty: none
    bool nnue = false;    // evaluate with the net
    std::string net;      // the net's file; empty: the built-in one
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

u64 mix(u64 x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// a small generator of our own: the same seed gives the same games on any library
struct RNG {
    u64 state;
    u64 next() { return mix(state += 0x9e3779b97f4a7c15ULL); }
    int below(int n) { return int(next() % u64(n)); }
};

// ---- one search at the node limit ----

struct {
    int score = 0;
    int bound = BOUND_EXACT;
} last_line;

void on_line(const PV_REPORT& r) {
    last_line.score = r.score;
    last_line.bound = r.bound;
}
void on_root_move(u32, int, int) {}
void on_finished(const SEARCH_SUMMARY&) {}
void on_no_moves() {}
const SEARCH_REPORTER quiet_reporter = {on_line, on_root_move, on_finished, on_no_moves};

struct SEARCHED {
    u32 move;
    int score;   // the side to move's view
};

// The search runs on main_searcher, a copy of the game: a stopped search
// leaves its position wherever it was.
SEARCHED search_root(const SEARCHER& game, u64 nodes) {
    // inside an iteration only the hard cap stops the search; at the root the
    // soft limit does, unless the iteration failed its window and goes again
    search_run.soft_nodes = nodes;
    search_run.hard_nodes = nodes * HARD_FACTOR;
    search_run.last_bound = BOUND_EXACT;
    last_line = {};
    SEARCHER& s = *main_searcher;
    s.pos.copy_from(game.pos);
    s.to_root();
    const u32 move = s.find_best(quiet_reporter);
    return {move, last_line.score};
}

// ---- the game ----

int legal_moves(SEARCHER& s, u32* out) {
    s.pstack->count = 0;
    s.gen_all();
    const int generated = s.pstack->count;
    u32 list[MAX_MOVES];
    std::copy(s.pstack->move_st, s.pstack->move_st + generated, list);
    int n = 0;
    for (int i = 0; i < generated; i++) {
        s.PUSH_MOVE(list[i]);
        if (!s.pos.attacks(s.pos.player, s.pos.plist[COMBINE(s.pos.opponent, king)]->sq)) out[n++] = list[i];
        s.POP_MOVE();
    }
    return n;
}

bool in_check(const SEARCHER& s) { return s.pos.attacks(s.pos.opponent, s.pos.plist[COMBINE(s.pos.player, king)]->sq); }

// no pawn, rook or queen and at most one minor piece: nobody can mate
bool insufficient_material(const POSITION& p) {
    int minors = 0;
    for (int c = white; c <= black; c++) {
        if (p.man_c[COMBINE(c, pawn)] || p.man_c[COMBINE(c, rook)] || p.man_c[COMBINE(c, queen)]) return false;
        minors += p.man_c[COMBINE(c, bishop)] + p.man_c[COMBINE(c, knight)];
    }
    return minors <= 1;
}

RESULT for_white(const POSITION& p, int side_to_move_value) {
    if (side_to_move_value == 0) return RESULT::DRAW;
    return (side_to_move_value > 0) == (p.player == white) ? RESULT::WHITE_WINS : RESULT::BLACK_WINS;
}

// The tables' verdict on the position, when they hold it.
RESULT table_result(SEARCHER& s) {
    const POSITION& p = s.pos;
    // the tables know nothing of castling, and Syzygy's answer holds for a fresh fifty-move count
    if (syzygy_men && p.all_man_c <= syzygy_men && !p.castle && p.fifty == 0) {
        const int wdl = syzygy_wdl(tb_position(s));
        // a win the fifty-move rule spoils is a draw in our games
        if (wdl != SYZYGY_NONE) return for_white(p, wdl == 2 ? 1 : wdl == -2 ? -1 : 0);
    }
    int score;
    if (egbb_is_loaded && p.all_man_c <= (egbb_load_type == 3 ? 5 : 4) && !p.castle && probe_bitbases(p, score))
        return for_white(p, score);
    return RESULT::NONE;
}

// The result the rules give the position on the board: mate, stalemate,
// fifty moves, repetition, bare material, the tables.
RESULT board_result(SEARCHER& s, int legal) {
    if (legal == 0) return in_check(s) ? (s.pos.player == white ? RESULT::BLACK_WINS : RESULT::WHITE_WINS) : RESULT::DRAW;
    if (s.pos.draw() || insufficient_material(s.pos)) return RESULT::DRAW;
    return table_result(s);
}

// Random plies from the start position until a playable opening comes out.
void random_opening(SEARCHER& s, RNG& rng, const OPTIONS& o) {
    for (;;) {
        s.set_board(start_fen);
        PROCESSOR::clear_hash_tables();
        const int plies = 8 + rng.below(2);
        bool ok = true;
        for (int i = 0; i < plies && ok; i++) {
            u32 moves[MAX_MOVES];
            const int n = legal_moves(s, moves);
            if (n == 0) ok = false;
            else s.pos.do_move(moves[rng.below(n)]);
        }
        if (!ok) continue;
        u32 moves[MAX_MOVES];
        if (board_result(s, legal_moves(s, moves)) != RESULT::NONE) continue;
        if (std::abs(search_root(s, o.nodes).score) > OPENING_LIMIT) continue;
        PROCESSOR::clear_hash_tables();
        return;
    }
}

struct GAME_STATS {
    int plies = 0;
    u64 nodes = 0;
    RESULT result = RESULT::NONE;
};

// One game; its kept positions go to `lines`, each with the result.
GAME_STATS play_game(SEARCHER& s, u64 game_seed, const OPTIONS& o, std::string& lines) {
    RNG rng{game_seed};
    random_opening(s, rng, o);
    GAME_STATS st;
    ADJUDICATION adj;
    struct KEPT {
        std::string fen;
        int score;
    };
    std::vector<KEPT> kept;
    RESULT result = RESULT::NONE;
    while (result == RESULT::NONE) {
        u32 moves[MAX_MOVES];
        result = board_result(s, legal_moves(s, moves));
        if (result != RESULT::NONE) break;
        if (s.pos.hply >= MAX_GAME_PLIES) {
            result = RESULT::DRAW;
            break;
        }
        const SEARCHED r = search_root(s, o.nodes);
        st.nodes += main_searcher->nodes;
        const int white_score = s.pos.player == white ? r.score : -r.score;
        if (s.pos.hply >= MIN_KEPT_PLY && !in_check(s) && !is_cap_prom(r.move) && std::abs(r.score) < WIN_SCORE) {
            char fen[256];
            s.pos.get_fen(fen);
            kept.push_back({fen, white_score});
        }
        result = adj.add(white_score, s.pos.hply);
        if (result != RESULT::NONE) break;
        s.pos.do_move(r.move);
        st.plies++;
    }
    st.result = result;
    const char* text = result_text(result);
    for (const KEPT& k : kept) {
        lines += k.fen;
        lines += " | " + std::to_string(k.score) + " | " + text + "\n";
    }
    return st;
}

// ---- workers and the parent ----

bool write_all(int fd, const char* p, size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Worker `w` of `n` plays the run's games w, w + n, w + 2n, ...; each game's
// seed comes from the run's key and the game's number alone.
[[noreturn]] void worker(int w, const OPTIONS& o, u64 run_key, int fd) {
    static SEARCHER board;   // the game's position
    SEARCHER& s = board;
    std::string lines;
    for (long g = w; o.games == 0 || g < o.games; g += o.threads) {
        lines.clear();
        const GAME_STATS st = play_game(s, mix(run_key ^ mix(u64(g) + 1)), o, lines);
        // the game's end: "# plies nodes result", read and dropped by the parent
        lines += "# " + std::to_string(st.plies) + " " + std::to_string(st.nodes) + " " + result_text(st.result) + "\n";
        if (!write_all(fd, lines.data(), lines.size())) _exit(1);
    }
    _exit(0);
}

struct CHILD {
    pid_t pid;
    int fd;
    std::string pending;   // the game being read
    std::string partial;   // an unfinished line
};

// Set by a stop signal: the parent finishes the game it is writing, then stops.
volatile sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

void stderr_sink(const char* text, size_t len, unsigned where) {
    if (where & TO_CONSOLE) fwrite(text, 1, len, stderr);
}

const char* const USAGE =
    "usage: datagen --out FILE [options]\n"
    "Self-play games at a node limit from random openings; every kept position is\n"
    "appended to FILE as one line: FEN | score (cp, White's view) | result (1.0/0.5/0.0).\n"
    "  --out FILE         the data file, appended to (required)\n"
    "  --threads N        worker processes, one search thread each (default 1)\n"
    "  --games N          stop after N games (default: no limit)\n"
    "  --positions N      stop once N positions are written (default: no limit)\n"
    "  --nodes N          soft node limit a move (default 5000; an iteration is cut at 8x)\n"
    "  --seed N           the run's seed (default 1); one worker and one seed give the same lines\n"
    "  --hash MB          transposition table of each worker (default 16)\n"
    "  --egbb DIR         load the engine's bitbases from DIR; they adjudicate\n"
    "  --egbb-cache MB    the bitbases' cache (default 16)\n"
    "  --syzygy DIRS      load Syzygy tables (folders separated by ':'); they adjudicate\n"
    "  --nnue             evaluate with the built-in net (default: the hand-written evaluation)\n"
    "  --net FILE         evaluate with the net in FILE\n"
    "  --help             this text\n";

bool parse_number(const char* text, long lo, long hi, long& v) {
    char* end = nullptr;
    errno = 0;
    const long long x = strtoll(text, &end, 10);
    if (errno || end == text || *end || x < lo || x > hi) return false;
    v = long(x);
    return true;
}

// false with a message when the arguments are wrong
bool parse_options(int argc, char** argv, OPTIONS& o) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help") {
            fputs(USAGE, stdout);
            exit(0);
        }
        if (a == "--nnue") {
            o.nnue = true;
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "datagen: %s needs a value (--help lists the options)\n", a.c_str());
            return false;
        }
        const char* v = argv[++i];
        long n = 0;
        auto number = [&](long lo, long hi) {
            if (parse_number(v, lo, hi, n)) return true;
            fprintf(stderr, "datagen: %s takes a number from %ld to %ld, not '%s'\n", a.c_str(), lo, hi, v);
            return false;
        };
        if (a == "--out") o.out = v;
        else if (a == "--egbb") o.egbb = v;
        else if (a == "--syzygy") o.syzygy = v;
        else if (a == "--net") {
            o.net = v;
            o.nnue = true;
        }
        else if (a == "--threads") {
            if (!number(1, 32)) return false;
            o.threads = int(n);
        } else if (a == "--games") {
            if (!number(1, 1L << 40)) return false;
            o.games = n;
        } else if (a == "--positions") {
            if (!number(1, 1L << 40)) return false;
            o.positions = n;
        } else if (a == "--nodes") {
            if (!number(1, 1L << 30)) return false;
            o.nodes = u64(n);
        } else if (a == "--seed") {
            if (!number(0, (1L << 62))) return false;
            o.seed = u64(n);
        } else if (a == "--hash") {
            if (!number(1, 4096)) return false;
            o.hash_mb = int(n);
        } else if (a == "--egbb-cache") {
            if (!number(0, 2047)) return false;
            o.egbb_cache = int(n);
        } else {
            fprintf(stderr, "datagen: unknown option %s (--help lists the options)\n", a.c_str());
            return false;
        }
    }
    if (o.out.empty()) {
        fprintf(stderr, "datagen: --out FILE is needed (--help lists the options)\n");
        return false;
    }
    return true;
}

bool set_up_engine(const OPTIONS& o) {
    set_output_sink(stderr_sink);
    initmagicmoves();
    init_in_between();
    init_processors();
    pre_calculate();
    cmd_ht(o.hash_mb);
    cmd_eht(1);   // the evaluation and pawn caches at the sizes the engine plays with
    cmd_pht(1);
    SEARCHER::analysis_mode = 1;   // even a forced move is searched, for its score
    SEARCHER::pv_print_style = 0;  // the lines come to quiet_reporter, which keeps the score
    // a fixed polling rate: the search's own follows the clock, which would
    // make the stops, and so the games, differ from run to run
    search_run.fixed_poll = POLL_NODES;
    search_hooks.book_move = nullptr;
    search_run.chess_clock.infinite = 1;   // no clock: only the node limits stop a search
    search_run.chess_clock.max_sd = NO_DEPTH_LIMIT;
    if (!o.egbb.empty()) {
        cmd_egbb_path(o.egbb.c_str());
        cmd_egbb_cache_size(o.egbb_cache);
        cmd_egbb_load_type(1);
        reload_egbb();
        if (!egbb_is_loaded) return fprintf(stderr, "datagen: no bitbases in %s\n", o.egbb.c_str()), false;
    }
    if (!o.net.empty()) {
        std::string reason;
        if (!nnue_load_file(o.net.c_str(), reason))
            return fprintf(stderr, "datagen: net %s refused: %s\n", o.net.c_str(), reason.c_str()), false;
    }
    nnue_set_on(o.nnue);
    // the data's provenance: which evaluation played
    if (o.nnue) fprintf(stderr, "net: %s, hash %016llx\n", nnue_source(), (unsigned long long)nnue_net().hash);
    else fprintf(stderr, "evaluation: hand-written\n");
    if (!o.syzygy.empty() && syzygy_load(o.syzygy.c_str()) == 0)
        return fprintf(stderr, "datagen: no Syzygy tables in %s\n", o.syzygy.c_str()), false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS o;
    if (!parse_options(argc, argv, o)) return 2;
    // the folder too, so a run's command needs no set-up
    for (size_t slash = o.out.find('/', 1); slash != std::string::npos; slash = o.out.find('/', slash + 1))
        mkdir(o.out.substr(0, slash).c_str(), 0755);
    const int out = open(o.out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0) return fprintf(stderr, "datagen: cannot write %s: %s\n", o.out.c_str(), strerror(errno)), 1;
    if (!set_up_engine(o)) return 1;
    // going on with a file that holds data plays other games than the
    // first run did: its size enters the key
    struct stat st;
    u64 size = fstat(out, &st) == 0 ? u64(st.st_size) : 0;
    // a run killed in the middle of a write may have left half a line: it
    // is ended, so the first new line is not glued to it
    if (size > 0) {
        char last = '\n';
        const int in = open(o.out.c_str(), O_RDONLY);
        if (in >= 0 && pread(in, &last, 1, off_t(size - 1)) == 1 && last != '\n' && write_all(out, "\n", 1)) size++;
        if (in >= 0) close(in);
    }
    const u64 run_key = mix(mix(o.seed) ^ size);

    signal(SIGPIPE, SIG_IGN);
    const pid_t parent = getpid();
    std::vector<CHILD> children;
    for (int w = 0; w < o.threads; w++) {
        int fds[2];
        if (pipe(fds) != 0) return fprintf(stderr, "datagen: pipe: %s\n", strerror(errno)), 1;
        fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) return fprintf(stderr, "datagen: fork: %s\n", strerror(errno)), 1;
        if (pid == 0) {
            // a worker never outlives the run
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            close(fds[0]);
            close(out);
            for (const CHILD& c : children) close(c.fd);
            worker(w, o, run_key, fds[1]);
        }
        close(fds[1]);
        children.push_back({pid, fds[0], {}, {}});
    }

    struct sigaction stop = {};
    stop.sa_handler = request_stop;   // no SA_RESTART: the wait for the workers ends at once
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);

    const double start = now();
    double last_report = start;
    long games = 0, positions = 0;
    long results[3] = {0, 0, 0};   // White's wins, draws, Black's wins
    u64 nodes = 0;
    bool done = false;
    auto report = [&](bool final) {
        const double t = std::max(now() - start, 1e-3);
        const double rate = double(positions) / t;
        char left[64] = "-";
        double remaining = -1;
        if (o.positions && rate > 0) remaining = double(o.positions - positions) / rate;
        if (o.games && games > 0) {
            const double by_games = double(o.games - games) * t / double(games);
            remaining = remaining < 0 ? by_games : std::min(remaining, by_games);
        }
        if (remaining >= 0) snprintf(left, sizeof left, "%.0f s", remaining);
        fprintf(stderr,
                "%sgames %ld (+%ld =%ld -%ld), positions %ld, %.0f positions/s, %.0f nodes/s, %.0f s, time left %s\n",
                final ? "done: " : "", games, results[0], results[1], results[2], positions, rate,
                double(nodes) / t, t, final ? "0 s" : left);
    };

    while (!done && !stop_requested) {
        std::vector<pollfd> fds;
        for (const CHILD& c : children)
            if (c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
        if (fds.empty()) break;
        const int r = ::poll(fds.data(), fds.size(), 1000);
        if (r < 0 && errno != EINTR) break;
        for (CHILD& c : children) {
            if (c.fd < 0) continue;
            const auto it = std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == c.fd; });
            if (it == fds.end() || !(it->revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[1 << 16];
            const ssize_t n = read(c.fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                close(c.fd);
                c.fd = -1;
                continue;
            }
            c.partial.append(buf, size_t(n));
            size_t at = 0;
            for (size_t nl; !done && (nl = c.partial.find('\n', at)) != std::string::npos; at = nl + 1) {
                const char* line = c.partial.data() + at;
                const size_t len = nl + 1 - at;
                if (line[0] != '#') {
                    c.pending.append(line, len);
                    continue;
                }
                // a whole game: its lines go out together, cut at the target
                unsigned long long plies = 0, game_nodes = 0;
                char result[4] = "";
                sscanf(line, "# %llu %llu %3s", &plies, &game_nodes, result);
                results[result[0] == '1' ? 0 : result[2] == '5' ? 1 : 2]++;
                size_t take = c.pending.size();
                long lines_in = long(std::count(c.pending.begin(), c.pending.end(), '\n'));
                if (o.positions && positions + lines_in >= o.positions) {
                    long keep = o.positions - positions;
                    size_t cut = 0;
                    while (keep-- > 0) cut = c.pending.find('\n', cut) + 1;
                    take = cut;
                    lines_in = o.positions - positions;
                    done = true;
                }
                if (!write_all(out, c.pending.data(), take)) {
                    fprintf(stderr, "datagen: cannot write %s: %s\n", o.out.c_str(), strerror(errno));
                    done = true;
                }
                c.pending.clear();
                positions += lines_in;
                games++;
                nodes += game_nodes;
            }
            c.partial.erase(0, at);
        }
        if (now() - last_report >= 5) {
            last_report = now();
            report(false);
        }
    }
    for (CHILD& c : children) {
        const bool stopped = c.fd >= 0;
        if (stopped) {
            kill(c.pid, SIGTERM);
            close(c.fd);
        }
        int status = 0;
        waitpid(c.pid, &status, 0);
        if (!stopped && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            fprintf(stderr, "datagen: worker %d ended with status %d\n", int(&c - children.data()), status);
    }
    close(out);
    report(true);
    return 0;
}
