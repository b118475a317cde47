#include "search/syzygy_verify.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/output.h"
#include "board/position.h"
#include "search/syzygy.h"

extern const char syzygy_sums_text[];

namespace {

constexpr long FILE_TAIL = 16;

const std::map<std::string, std::string>& published() {
    static const std::map<std::string, std::string> sums = [] {
        std::map<std::string, std::string> m;
        for (const char* p = syzygy_sums_text; *p;) {
            const char* end = strchr(p, '\n');
            if (!end) end = p + strlen(p);
            const std::string line(p, end);
            const size_t colon = line.find(": ");
            if (colon != std::string::npos) m[line.substr(0, colon)] = line.substr(colon + 2, 32);
            p = *end ? end + 1 : end;
        }
        return m;
    }();
    return sums;
}

}  // namespace

std::string syzygy_published_checksum(const std::string& file_name) {
    const auto it = published().find(file_name);
    return it == published().end() ? "" : it->second;
}

std::string syzygy_checksum_problem(const std::string& path, const std::string& file_name) {
    const std::string want = syzygy_published_checksum(file_name);
    if (want.empty()) return "";
    FILE* f = fopen(path.c_str(), "rb");
    unsigned char tail[FILE_TAIL];
    const bool read = f && fseek(f, -FILE_TAIL, SEEK_END) == 0 && fread(tail, 1, FILE_TAIL, f) == size_t(FILE_TAIL);
    if (f) fclose(f);
    if (!read) return "cannot be read";
    char got[2 * FILE_TAIL + 1];
    for (int i = 0; i < FILE_TAIL; i++) snprintf(got + 2 * i, 3, "%02x", tail[i]);
    if (want != got) return "does not end in the published checksum of " + file_name;
    return "";
}

std::string syzygy_verdict_file() {
    const char* xdg = getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/korvane/syzygy-verdicts";
    const char* home = getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.cache/korvane/syzygy-verdicts";
    return "";
}

#ifndef KORVANE_SYZYGY

void syzygy_verify_tables(std::vector<SYZYGY_CANDIDATE>& tables) {
    for (SYZYGY_CANDIDATE& t : tables) t.wdl_ok = t.dtz_ok = true;
}

#else

extern "C" {
#include <tbprobe.h>
}

namespace {

// Up to this many placements a table is probed in every position that
// differs by more than a symmetry, so every block of it is read; beyond,
// a random sample of this size.
constexpr long long EVERY_POSITION_LIMIT = 12'000'000;
// one position in this many also has its moves checked against the tables
constexpr int CONSISTENCY_EVERY = 251;
constexpr int DTZ_EVERY = 997;
constexpr int CHILD_SECONDS = 300;

// exit codes of the child
constexpr int CHILD_GOOD = 0;
constexpr int CHILD_IMPOSSIBLE = 3;
constexpr int CHILD_NOT_LOADED = 4;

struct FILE_KEY {
    long long size = 0, mtime_ns = 0;
    bool operator==(const FILE_KEY&) const = default;
};

bool file_key(const std::string& path, FILE_KEY& key) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    key.size = st.st_size;
    key.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

std::string real_path(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    if (!r) return path;
    std::string s = r;
    free(r);
    return s;
}

// verdict lines: "good|bad SIZE MTIME_NS PATH\tREASON"
struct VERDICT {
    FILE_KEY key;
    bool good = false;
    bool lasting = true;   // a child that ran out of time proves nothing: asked again next start
    std::string reason;
};

std::map<std::string, VERDICT> read_verdicts(const std::string& file) {
    std::map<std::string, VERDICT> out;
    FILE* f = file.empty() ? nullptr : fopen(file.c_str(), "r");
    if (!f) return out;
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) > 0) {
        char word[8];
        long long size, mtime;
        int used = 0;
        if (sscanf(line, "%7s %lld %lld %n", word, &size, &mtime, &used) != 3 || !used) continue;
        std::string rest = line + used;
        while (!rest.empty() && rest.back() == '\n') rest.pop_back();
        const size_t tab = rest.find('\t');
        VERDICT v;
        v.key = {size, mtime};
        v.good = !strcmp(word, "good");
        if (!v.good && strcmp(word, "bad")) continue;
        v.reason = tab == std::string::npos ? "" : rest.substr(tab + 1);
        out[rest.substr(0, tab)] = v;
    }
    free(line);
    fclose(f);
    return out;
}

// written whole beside the old file and renamed over it, so two engines
// starting at once never leave a half-written list
void write_verdicts(const std::string& file, const std::map<std::string, VERDICT>& verdicts) {
    if (file.empty()) return;
    const std::string dir = file.substr(0, file.rfind('/'));
    const std::string parent = dir.substr(0, dir.rfind('/'));
    mkdir(parent.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    const std::string temp = file + "." + std::to_string(getpid());
    FILE* f = fopen(temp.c_str(), "w");
    if (!f) return;
    for (const auto& [path, v] : verdicts) {
        // files gone since are forgotten
        FILE_KEY now;
        if (!v.lasting || !file_key(path, now)) continue;
        fprintf(f, "%s %lld %lld %s\t%s\n", v.good ? "good" : "bad", v.key.size, v.key.mtime_ns, path.c_str(),
                v.reason.c_str());
    }
    if (fclose(f) == 0) rename(temp.c_str(), file.c_str());
    else unlink(temp.c_str());
}

// ---------------------------------------------------------------- the child

struct MAN {
    int code;   // file format: white P N B R Q K = 1..6, black + 8
    int sq;
};

bool is_pawn(int code) { return (code & 7) == 1; }

u64 attacks_of(int code, int sq, u64 occ) {
    switch (code & 7) {
    case 1: return tb_pawn_attacks(unsigned(sq), !(code & 8));
    case 2: return tb_knight_attacks(unsigned(sq));
    case 3: return tb_bishop_attacks(unsigned(sq), occ);
    case 4: return tb_rook_attacks(unsigned(sq), occ);
    case 5: return tb_queen_attacks(unsigned(sq), occ);
    default: return tb_king_attacks(unsigned(sq));
    }
}

SYZYGY_POSITION to_position(const std::vector<MAN>& men, bool white_to_move) {
    SYZYGY_POSITION p;
    static const int piece_of[7] = {0, pawn, knight, bishop, rook, queen, king};
    for (const MAN& m : men) p.add(COMBINE(m.code & 8 ? black : white, piece_of[m.code & 7]), u64(1) << m.sq);
    p.white_to_move = white_to_move;
    return p;
}

// The side that has just moved must not be in check; pawns stand off the
// end ranks and kings apart.
bool legal(const std::vector<MAN>& men, bool white_to_move) {
    u64 occ = 0;
    for (const MAN& m : men) occ |= u64(1) << m.sq;
    int their_king = -1;
    for (const MAN& m : men)
        if ((m.code & 7) == 6 && bool(m.code & 8) == white_to_move) their_king = m.sq;
    for (const MAN& m : men) {
        if (is_pawn(m.code) && (m.sq < 8 || m.sq >= 56)) return false;
        if (bool(m.code & 8) == white_to_move) continue;   // only the side to move can attack that king
        if (attacks_of(m.code, m.sq, occ) & (u64(1) << their_king)) return false;
    }
    return true;
}

// -1, 0, 1: the result for the side to move with the fifty-move rule left out
int sign_of(unsigned wdl) { return wdl > TB_DRAW ? 1 : wdl < TB_DRAW ? -1 : 0; }

// The table's answer against its moves': a win needs a move to a loss, a
// loss every move to a win. False only for a contradiction; a successor the
// tables cannot answer (a smaller table that is missing) proves nothing.
bool consistent(const SYZYGY_POSITION& p, unsigned wdl) {
    POSITION pos;
    char fen[128];
    int n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const u64 bb = u64(1) << (rank * 8 + file);
            char c = 0;
            if (p.kings & bb) c = 'k';
            else if (p.queens & bb) c = 'q';
            else if (p.rooks & bb) c = 'r';
            else if (p.bishops & bb) c = 'b';
            else if (p.knights & bb) c = 'n';
            else if (p.pawns & bb) c = 'p';
            if (!c) {
                empty++;
                continue;
            }
            if (empty) fen[n++] = char('0' + empty);
            empty = 0;
            fen[n++] = (p.white & bb) ? char(c - 'a' + 'A') : c;
        }
        if (empty) fen[n++] = char('0' + empty);
        if (rank) fen[n++] = '/';
    }
    snprintf(fen + n, sizeof fen - size_t(n), " %c - - 0 1", p.white_to_move ? 'w' : 'b');
    pos.set_board(fen);
    u32 moves[MAX_MOVES];
    const u32* end = pos.gen_all(moves);
    int best = -2, legal_moves = 0;
    const int mover = pos.player;
    for (const u32* m = moves; m != end; m++) {
        pos.do_move(*m);
        const LIST* k = pos.plist[COMBINE(mover, king)];
        if (k && !pos.attacks(pos.player, k->sq)) {
            legal_moves++;
            SYZYGY_POSITION next;
            for (int pc = wking; pc <= bpawn; pc++) {
                u64 bb = 0;
                for (LIST* l = pos.plist[pc]; l; l = l->next) bb |= u64(1) << SQ64(l->sq);
                next.add(pc, bb);
            }
            next.ep = pos.epsquare ? unsigned(SQ64(pos.epsquare)) : 0;
            next.white_to_move = pos.player == white;
            const unsigned r = tb_probe_wdl(next.white, next.black, next.kings, next.queens, next.rooks, next.bishops,
                                            next.knights, next.pawns, 0, 0, next.ep, next.white_to_move);
            if (r == TB_RESULT_FAILED) {
                pos.undo_move();
                return true;
            }
            best = std::max(best, -sign_of(r));
        }
        pos.undo_move();
    }
    if (!legal_moves) {
        const int king_sq = pos.plist[COMBINE(mover, king)]->sq;
        best = pos.attacks(pos.opponent, king_sq) ? -1 : 0;
    }
    return best == sign_of(wdl);
}

// Checks one position: true when nothing impossible was seen.
bool probe_one(const std::vector<MAN>& men, bool white_to_move, bool dtz, long long& count, std::string& why) {
    if (!legal(men, white_to_move)) return true;
    const SYZYGY_POSITION p = to_position(men, white_to_move);
    const unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0,
                                    0, 0, p.white_to_move);
    count++;
    if (r == TB_RESULT_FAILED) return true;
    char fen_note[64];
    snprintf(fen_note, sizeof fen_note, " (position %lld)", count);
    if (r > TB_WIN) {
        why = "answers " + std::to_string(r) + ", no result" + fen_note;
        return false;
    }
    if (count % CONSISTENCY_EVERY == 0 && !consistent(p, r)) {
        why = "contradicts its own moves" + std::string(fen_note);
        return false;
    }
    if (dtz && count % DTZ_EVERY == 0) {
        static unsigned moves[TB_MAX_MOVES];
        const unsigned root = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights,
                                            p.pawns, 0, 0, 0, p.white_to_move, moves);
        if (root != TB_RESULT_FAILED && root != TB_RESULT_CHECKMATE && root != TB_RESULT_STALEMATE &&
            sign_of(TB_GET_WDL(root)) != sign_of(r)) {
            why = "distance table contradicts the WDL table" + std::string(fen_note);
            return false;
        }
    }
    return true;
}

// Every placement up to the board's symmetries: the first white king on the
// a1-d1-d4 triangle without pawns (the tables fold the board eight ways), on
// files a-d with them (mirrored only).
long long placements(const std::vector<int>& codes) {
    const bool pawns = std::any_of(codes.begin(), codes.end(), is_pawn);
    long long n = pawns ? 32 : 10;
    for (size_t i = 1; i < codes.size(); i++) n *= is_pawn(codes[i]) ? 48 : 64;
    return 2 * n;
}

bool walk_all(const std::vector<int>& codes, bool dtz, std::string& why) {
    static const int triangle[10] = {0, 1, 2, 3, 9, 10, 11, 18, 19, 27};
    const bool pawns = std::any_of(codes.begin(), codes.end(), is_pawn);
    std::vector<MAN> men(codes.size());
    for (size_t i = 0; i < codes.size(); i++) men[i].code = codes[i];
    long long count = 0;
    // an odometer over the squares of every man
    std::vector<int> at(codes.size(), 0);
    auto square = [&](size_t i) {
        if (i == 0) return pawns ? (at[0] / 4) * 8 + at[0] % 4 : triangle[at[0]];
        return is_pawn(codes[i]) ? 8 + at[i] : at[i];
    };
    auto range = [&](size_t i) { return i == 0 ? (pawns ? 32 : 10) : is_pawn(codes[i]) ? 48 : 64; };
    for (;;) {
        u64 used = 0;
        bool apart = true;
        for (size_t i = 0; i < codes.size(); i++) {
            men[i].sq = square(i);
            if ((used >> men[i].sq) & 1) apart = false;
            used |= u64(1) << men[i].sq;
        }
        if (apart)
            for (bool stm : {true, false})
                if (!probe_one(men, stm, dtz, count, why)) return false;
        size_t i = codes.size();
        while (i-- > 0) {
            if (++at[i] < range(i)) break;
            at[i] = 0;
        }
        if (i == size_t(-1)) return true;
    }
}

bool walk_sample(const std::vector<int>& codes, bool dtz, std::string& why) {
    std::mt19937_64 rng(0x5eed);
    std::vector<MAN> men(codes.size());
    long long count = 0;
    for (long long tries = 0; tries < EVERY_POSITION_LIMIT; tries++) {
        u64 used = 0;
        bool apart = true;
        for (size_t i = 0; i < codes.size(); i++) {
            men[i].code = codes[i];
            men[i].sq = is_pawn(codes[i]) ? 8 + int(rng() % 48) : int(rng() % 64);
            if ((used >> men[i].sq) & 1) apart = false;
            used |= u64(1) << men[i].sq;
        }
        if (apart && !probe_one(men, rng() & 1, dtz, count, why)) return false;
    }
    return true;
}

// A folder of links to the given files, for one library start.
std::string link_folder(const std::vector<std::string>& files) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-syzygy-check-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return "";
    const std::string dir = buf.data();
    for (const std::string& f : files) {
        const std::string link = dir + "/" + f.substr(f.rfind('/') + 1);
        if (symlink(real_path(f).c_str(), link.c_str()) != 0) {}
    }
    return dir;
}

void remove_folder(const std::string& dir, const std::vector<std::string>& files) {
    for (const std::string& f : files) unlink((dir + "/" + f.substr(f.rfind('/') + 1)).c_str());
    rmdir(dir.c_str());
}

// One table file under test: the library is started in a child over
// `files` (the tables passed so far and this one) and probes `codes`.
struct CHILD {
    pid_t pid = -1;
    int from = -1;          // what the child says about an impossible answer
    std::string dir;        // its folder of links
    std::vector<std::string> files;
};

CHILD start_child(const std::vector<std::string>& files, const std::vector<int>& codes, bool dtz) {
    CHILD c;
    c.files = files;
    c.dir = link_folder(files);
    if (c.dir.empty()) return c;
    int out[2];
    if (pipe(out) != 0) return c;
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        // A fault must end the child as a fault, not as a sanitizer's or
        // any handler's report on the engine's output.
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &plain, nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        std::string why;
        int code = CHILD_GOOD;
        if (!tb_init(c.dir.c_str()) || TB_LARGEST < codes.size()) code = CHILD_NOT_LOADED;
        else if (!(placements(codes) <= EVERY_POSITION_LIMIT ? walk_all(codes, dtz, why) : walk_sample(codes, dtz, why)))
            code = CHILD_IMPOSSIBLE;
        if (write(out[1], why.data(), why.size()) < 0) {}
        _exit(code);
    }
    close(out[1]);
    if (pid < 0) close(out[0]);
    else c.pid = pid, c.from = out[0];
    return c;
}

// "" when the child found nothing wrong, else the reason to refuse the file.
// A check that could not be run at all passes the file as it is.
std::string finish_child(CHILD& c, bool& lasting) {
    std::string said;
    int status = 0;
    bool timed_out = false;
    if (c.pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CHILD_SECONDS);
        for (;;) {
            const long long left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                kill(c.pid, SIGKILL);
                timed_out = true;
                break;
            }
            pollfd pfd{c.from, POLLIN, 0};
            if (poll(&pfd, 1, int(std::min(left, 200LL))) > 0) {
                char buf[256];
                const ssize_t n = read(c.from, buf, sizeof buf);
                if (n <= 0) break;
                said.append(buf, size_t(n));
            }
        }
        close(c.from);
        waitpid(c.pid, &status, 0);
    }
    if (!c.dir.empty()) remove_folder(c.dir, c.files);
    if (c.pid <= 0) return "";
    lasting = !timed_out;
    if (timed_out) return "was still being probed after " + std::to_string(CHILD_SECONDS) + " s";
    if (WIFSIGNALED(status)) return std::string("made the probing library die (") + strsignal(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status)) return "could not be probed";
    switch (WEXITSTATUS(status)) {
    case CHILD_GOOD: return "";
    case CHILD_IMPOSSIBLE: return said;
    case CHILD_NOT_LOADED: return "is not taken by the probing library";
    default: return "made the probe fail (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    }
}

// children at once: the processors this process may use, at most four
int child_slots() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::clamp(CPU_COUNT(&set), 1, 4);
}

int pawns_of(const std::vector<int>& codes) { return int(std::count_if(codes.begin(), codes.end(), is_pawn)); }

}  // namespace

void syzygy_verify_tables(std::vector<SYZYGY_CANDIDATE>& tables) {
    // Captures lead to fewer men, promotions to fewer pawns: those tables
    // are settled first, and tables of one group are checked side by side.
    std::map<std::pair<size_t, int>, std::vector<SYZYGY_CANDIDATE*>> groups;
    for (SYZYGY_CANDIDATE& t : tables) groups[{t.codes.size(), pawns_of(t.codes)}].push_back(&t);
    const std::string cache = syzygy_verdict_file();
    std::map<std::string, VERDICT> verdicts = read_verdicts(cache);
    bool changed = false, announced = false;
    const int slots = child_slots();
    std::vector<std::string> passed;   // WDL files every later child may use

    struct JOB {
        SYZYGY_CANDIDATE* table;
        bool dtz;
        std::string path, real;
        FILE_KEY key;
    };
    // the verdicts of the jobs' files: from the cache while size and time
    // hold, else from children, `slots` at a time
    auto judge = [&](std::vector<JOB>& jobs) {
        std::vector<JOB*> open;
        for (JOB& j : jobs) {
            j.real = real_path(j.path);
            if (!file_key(j.real, j.key)) continue;
            const auto it = verdicts.find(j.real);
            if (it == verdicts.end() || !(it->second.key == j.key)) open.push_back(&j);
        }
        if (!open.empty() && !announced) {
            // the first check of a big set takes a while: say why
            print("syzygy: probing new or changed tables in a separate process before use\n");
            announced = true;
        }
        for (size_t at = 0; at < open.size(); at += size_t(slots)) {
            std::vector<CHILD> children;
            const size_t end = std::min(open.size(), at + size_t(slots));
            for (size_t k = at; k < end; k++) {
                std::vector<std::string> files = passed;
                if (open[k]->dtz) files.push_back(open[k]->table->wdl);
                files.push_back(open[k]->path);
                children.push_back(start_child(files, open[k]->table->codes, open[k]->dtz));
            }
            for (size_t k = at; k < end; k++) {
                VERDICT v;
                v.key = open[k]->key;
                v.reason = finish_child(children[k - at], v.lasting);
                v.good = v.reason.empty();
                verdicts[open[k]->real] = v;
                changed = true;
            }
        }
        for (JOB& j : jobs) {
            const auto it = verdicts.find(j.real);
            const bool known = it != verdicts.end() && it->second.key == j.key;
            if (known && !it->second.good) print("syzygy: %s %s; skipped\n", j.path.c_str(), it->second.reason.c_str());
            (j.dtz ? j.table->dtz_ok : j.table->wdl_ok) = known && it->second.good;
        }
    };
    for (auto& [group, members] : groups) {
        std::vector<JOB> wdl_jobs, dtz_jobs;
        for (SYZYGY_CANDIDATE* t : members) wdl_jobs.push_back({t, false, t->wdl, "", {}});
        judge(wdl_jobs);
        for (SYZYGY_CANDIDATE* t : members)
            if (t->wdl_ok && !t->dtz.empty()) dtz_jobs.push_back({t, true, t->dtz, "", {}});
        judge(dtz_jobs);
        for (SYZYGY_CANDIDATE* t : members)
            if (t->wdl_ok) passed.push_back(t->wdl);
    }
    if (changed) write_verdicts(cache, verdicts);
}

#endif
