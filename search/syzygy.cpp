// Syzygy tables: checking the files, loading them into the library, and
// the probes the search makes.
#include "search/syzygy.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/output.h"
#include "search/rules.h"
#include "search/syzygy_verify.h"

#ifdef KORVANE_SYZYGY
extern "C" {
#include <tbprobe.h>
}
#endif

SYZYGY_SETTINGS syzygy_settings;
int syzygy_men = 0;

using rules::MATE_PLY_STEP;
using rules::PLY;

void SYZYGY_POSITION::add(int piece, uint64_t bb) {
    (PCOLOR(piece) ? black : white) |= bb;
    switch (PIECE(piece)) {
    case king: kings |= bb; break;
    case queen: queens |= bb; break;
    case rook: rooks |= bb; break;
    case bishop: bishops |= bb; break;
    case knight: knights |= bb; break;
    default: pawns |= bb; break;
    }
}

SYZYGY_POSITION tb_position(const SEARCHER& sb) {
    SYZYGY_POSITION p;
    for (int pc = wking; pc <= bpawn; pc++) {
        u64 bb = 0;
        for (LIST* l = sb.pos.plist[pc]; l; l = l->next) bb |= u64(1) << SQ64(l->sq);
        p.add(pc, bb);
    }
    p.ep = sb.pos.epsquare ? unsigned(SQ64(sb.pos.epsquare)) : 0;
    p.white_to_move = sb.pos.player == white;
    return p;
}

int tb_score(int wdl, int ply, bool rule50) {
    if (!rule50) wdl = wdl > 0 ? 2 : wdl < 0 ? -2 : 0;
    if (wdl == 2) return SYZYGY_WIN - MATE_PLY_STEP * ply;
    if (wdl == -2) return -SYZYGY_WIN + MATE_PLY_STEP * ply;
    return 0;
}

bool SEARCHER::syzygy_cutoff() {
    STACK* s = pstack;
    if (ply == 0 || pos.fifty || pos.castle || pos.all_man_c > syzygy_settings.probe_limit || s->depth < syzygy_settings.probe_depth * PLY)
        return false;
    const int wdl = syzygy_wdl(tb_position(*this));
    if (wdl == SYZYGY_NONE) return false;
    tb_hits++;
    // A table win is a lower bound: the search may still find the mate
    // itself, which scores higher; a loss is an upper bound likewise. Off
    // the principal line the bound is taken as the value; on it the node
    // is searched for a mate with the bound as its floor or cap.
    const int score = tb_score(wdl, ply, syzygy_settings.rule50);
    const int bound = score > WIN_SCORE ? LOWER : score < -WIN_SCORE ? UPPER : EXACT;
    if (s->node_type == NodeType::PV && ((bound == LOWER && score < s->beta) || (bound == UPPER && score > s->alpha))) {
        s->tb_limit = score;
        if (bound == LOWER) s->alpha = std::max(s->alpha, score);
        return false;
    }
    // the answer holds at any depth: stored deeper than the node so it
    // is not overwritten by the searches of its neighbours
    record_hash(pos.player, pos.hash_key, std::min(s->depth + 6 * PLY, 254), ply, bound, score, 0, 0, 0);
    nodes++;
    s->pv_length = ply;
    s->best_move = 0;
    s->best_score = score;
    return true;
}

void SEARCHER::clamp_to_tables() {
    STACK* s = pstack;
    const int limit = s->tb_limit;
    if ((limit > 0 && s->best_score < limit) || (limit < 0 && s->best_score > limit)) {
        s->best_score = limit;
        s->flag = EXACT;
    }
}

namespace {
// the root moves that keep the root's value; written and read by the main
// thread before the helpers start
SYZYGY_ROOT_MOVE root_moves[MAX_MOVES];
int root_kept = 0;
}  // namespace

bool SEARCHER::syzygy_rank_root() {
    root_kept = 0;
    if (pos.all_man_c > syzygy_men || pos.all_man_c > syzygy_settings.probe_limit || pos.castle) return false;
    const bool rule50 = syzygy_settings.rule50;
    const int n = syzygy_root(tb_position(*this), rule50 ? pos.fifty : 0, root_moves, MAX_MOVES);
    if (n <= 0) return false;
    tb_hits++;
    // without the rule a win is a win however long it takes
    int best = -3;
    for (int i = 0; i < n; i++) {
        int& w = root_moves[i].wdl;
        if (!rule50) w = w > 0 ? 2 : w < 0 ? -2 : 0;
        best = std::max(best, w);
    }
    // A win goes the shortest way to its next capture, pawn move or mate:
    // left to choose among all winning moves, a search that cannot see the
    // mate judges them by the evaluation and may wander into a repetition
    // or up to the fifty-move limit. A loss holds out the longest way, the
    // one that leaves the fifty-move rule its best chance. Draws keep every
    // drawing move for the search to choose from.
    const bool decided = best == 2 || best == -2;
    int target = best == 2 ? 1 << 30 : 0;
    for (int i = 0; i < n; i++)
        if (decided && root_moves[i].wdl == best)
            target = best == 2 ? std::min(target, root_moves[i].dtz) : std::max(target, root_moves[i].dtz);
    for (int i = 0; i < n; i++)
        if (root_moves[i].wdl == best && (!decided || root_moves[i].dtz == target))
            root_moves[root_kept++] = root_moves[i];
    return true;
}

bool SEARCHER::syzygy_keeps(u32 move) const {
    const int from = SQ64(m_from(move)), to = SQ64(m_to(move));
    const int promote = m_promote(move) ? PIECE(m_promote(move)) : 0;
    for (int i = 0; i < root_kept; i++) {
        const SYZYGY_ROOT_MOVE& t = root_moves[i];
        if (t.from == from && t.to == to && t.promote == promote) return true;
    }
    return false;
}

#ifndef KORVANE_SYZYGY

bool syzygy_built_in() { return false; }
const char* syzygy_path_setting() { return ""; }
int syzygy_load(const char*) {
    print("syzygy: this build has no Syzygy support (it was built without libfathom)\n");
    return 0;
}
int syzygy_wdl(const SYZYGY_POSITION&) { return SYZYGY_NONE; }
int syzygy_root(const SYZYGY_POSITION&, int, SYZYGY_ROOT_MOVE*, int) { return -1; }

#else

bool syzygy_built_in() { return true; }

namespace {

constexpr uint8_t WDL_MAGIC[4] = {0x71, 0xe8, 0x23, 0x5d};
constexpr uint8_t DTZ_MAGIC[4] = {0xd7, 0x66, 0x0c, 0xa5};
// the generator pads the data to 64 bytes and appends a 16-byte checksum
constexpr long FILE_ALIGN = 64, FILE_TAIL = 16;
constexpr int WARM_TRIES = 64;

std::string shadow_dir;     // links to the good files, when some were bad
std::string loaded_dirs;

// piece codes of the file format: white P N B R Q K = 1..6, black + 8
int file_code(char c, bool black_side) {
    const char* order = "PNBRQK";
    const char* at = strchr(order, c);
    if (!at || !c) return -1;
    return int(at - order) + 1 + (black_side ? 8 : 0);
}

// "KQvKR": White's men, then Black's; each side a king and then pieces in
// the order Q R B N P
bool table_name(const std::string& name, std::vector<int>& codes) {
    codes.clear();
    const size_t v = name.find('v');
    if (v == std::string::npos || v == 0 || v + 1 >= name.size()) return false;
    const std::string sides[2] = {name.substr(0, v), name.substr(v + 1)};
    for (int side = 0; side < 2; side++) {
        const std::string& s = sides[side];
        if (s[0] != 'K') return false;
        int last = 7;
        for (size_t i = 1; i < s.size(); i++) {
            const int c = file_code(s[i], false);
            if (c < 1 || c > 5 || c > last) return false;
            last = c;
        }
        for (char c : s) codes.push_back(file_code(c, side == 1));
    }
    return codes.size() >= 3 && codes.size() <= 7;
}

// The men the header lists, against those of the name. Pawn files have one
// order byte more when both sides have pawns: both layouts are tried.
bool header_matches(const uint8_t* head, size_t n, const std::vector<int>& codes) {
    const unsigned men = head[4] >> 4;
    if (men != codes.size()) return false;
    std::vector<int> want = codes;
    std::sort(want.begin(), want.end());
    const bool pawns = head[4] & 2;
    for (size_t skip = 1; skip <= (pawns ? 2u : 1u); skip++) {
        if (5 + skip + men > n) return false;
        std::vector<int> got;
        for (unsigned i = 0; i < men; i++) got.push_back(head[5 + skip + i] & 0x0f);
        std::sort(got.begin(), got.end());
        if (got == want) return true;
    }
    return false;
}

// Empty when the file may be given to the library, else why not.
std::string check_file(const std::string& path, const std::string& name, bool wdl) {
    std::vector<int> codes;
    if (!table_name(name, codes)) return "is not named like a Syzygy table";
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "cannot be read";
    const long size = long(st.st_size);
    if (size < FILE_ALIGN + FILE_TAIL || size % FILE_ALIGN != FILE_TAIL)
        return "is truncated or damaged (" + std::to_string(size) + " bytes)";
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "cannot be read";
    uint8_t head[32];
    const size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n < 8 || memcmp(head, wdl ? WDL_MAGIC : DTZ_MAGIC, 4) != 0)
        return std::string("is not a Syzygy ") + (wdl ? "WDL" : "DTZ") + " file";
    if (!header_matches(head, n, codes)) return "holds another table than its name says";
    return "";
}

struct TABLE_FILES {
    std::string wdl, dtz;   // full paths; empty when missing
    std::vector<int> codes;
};

void remove_shadow() {
    if (shadow_dir.empty()) return;
    if (DIR* d = opendir(shadow_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            unlink((shadow_dir + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(shadow_dir.c_str());
    shadow_dir.clear();
}

// A folder of links to the good files only, for the library to scan.
bool make_shadow(const std::map<std::string, TABLE_FILES>& tables, std::string& dir) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-syzygy-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return false;
    dir = buf.data();
    for (const auto& [name, files] : tables) {
        for (const std::string* file : {&files.wdl, &files.dtz}) {
            if (file->empty()) continue;
            char* real = realpath(file->c_str(), nullptr);
            if (!real) continue;
            const std::string link = dir + "/" + name + (file == &files.wdl ? ".rtbw" : ".rtbz");
            const int rc = symlink(real, link.c_str());
            free(real);
            if (rc != 0) return false;
        }
    }
    return true;
}

// Maps the table by probing positions of its material until one answers
// from the table itself; a position whose capture already wins would be
// answered from a smaller table. Random placements, fixed seed.
bool warm_up(const std::vector<int>& codes, std::mt19937& rng) {
    for (int attempt = 0; attempt < WARM_TRIES; attempt++) {
        SYZYGY_POSITION p;
        u64 used = 0;
        bool ok = true;
        for (int code : codes) {
            const bool pawn = (code & 7) == 1;
            int sq = 0;
            int guard = 0;
            do {
                sq = pawn ? 8 + int(rng() % 48) : int(rng() % 64);
            } while (((used >> sq) & 1) && ++guard < 1000);
            if ((used >> sq) & 1) {
                ok = false;
                break;
            }
            const u64 bb = u64(1) << sq;
            used |= bb;
            (code & 8 ? p.black : p.white) |= bb;
            switch (code & 7) {
            case 1: p.pawns |= bb; break;
            case 2: p.knights |= bb; break;
            case 3: p.bishops |= bb; break;
            case 4: p.rooks |= bb; break;
            case 5: p.queens |= bb; break;
            default: p.kings |= bb; break;
            }
        }
        if (!ok) continue;
        p.white_to_move = attempt & 1;
        // kings side by side make an impossible position
        const int wk = __builtin_ctzll(p.kings & p.white), bk = __builtin_ctzll(p.kings & p.black);
        if (std::abs((wk & 7) - (bk & 7)) <= 1 && std::abs((wk >> 3) - (bk >> 3)) <= 1) continue;
        // no capture for the side to move: then the table itself must answer
        const u64 mine = p.white_to_move ? p.white : p.black;
        const u64 theirs = p.white_to_move ? p.black : p.white;
        const u64 occ = p.white | p.black;
        bool capture = false;
        for (u64 m = mine; m && !capture; m &= m - 1) {
            const unsigned sq = unsigned(__builtin_ctzll(m));
            u64 att;
            const u64 bb = u64(1) << sq;
            if (p.pawns & bb) att = tb_pawn_attacks(sq, p.white_to_move);
            else if (p.knights & bb) att = tb_knight_attacks(sq);
            else if (p.bishops & bb) att = tb_bishop_attacks(sq, occ);
            else if (p.rooks & bb) att = tb_rook_attacks(sq, occ);
            else if (p.queens & bb) att = tb_queen_attacks(sq, occ);
            else att = tb_king_attacks(sq);
            capture = (att & theirs) != 0;
        }
        if (capture) continue;
        if (syzygy_wdl(p) != SYZYGY_NONE) return true;
    }
    return false;
}

void scan_folder(const std::string& dir, std::map<std::string, TABLE_FILES>& tables, int& bad) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        // "not found" in an engine's output makes xboard give up on it
        print("syzygy: missing folder: %s\n", dir.c_str());
        bad++;
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& file : names) {
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string ext = file.substr(dot);
        if (ext != ".rtbw" && ext != ".rtbz") continue;
        const bool wdl = ext == ".rtbw";
        const std::string name = file.substr(0, dot);
        const std::string path = dir + "/" + file;
        std::string why = check_file(path, name, wdl);
        if (why.empty()) why = syzygy_checksum_problem(path, file);
        if (!why.empty()) {
            print("syzygy: %s %s; skipped\n", path.c_str(), why.c_str());
            bad++;
            continue;
        }
        TABLE_FILES& t = tables[name];
        std::string& slot = wdl ? t.wdl : t.dtz;
        // the first folder that has a file keeps it
        if (slot.empty()) {
            slot = path;
            table_name(name, t.codes);
        } else {
            print("syzygy: %s is also in an earlier folder; that one is used\n", path.c_str());
            bad++;
        }
    }
}

}  // namespace

const char* syzygy_path_setting() { return loaded_dirs.c_str(); }

int syzygy_load(const char* dirs) {
    if (!strcmp(dirs, "<empty>") || !*dirs) {
        tb_free();
        remove_shadow();
        syzygy_men = 0;
        loaded_dirs.clear();
        print("syzygy: tables off\n");
        return 0;
    }
    std::map<std::string, TABLE_FILES> tables;
    int bad = 0;
    std::string good_dirs;
    for (const char* p = dirs; *p;) {
        const char* end = strchr(p, ':');
        std::string dir = end ? std::string(p, end) : std::string(p);
        p = end ? end + 1 : p + strlen(p);
        if (dir.empty()) continue;
        scan_folder(dir, tables, bad);
        if (!good_dirs.empty()) good_dirs += ':';
        good_dirs += dir;
    }
    int wdl_files = 0;
    for (auto it = tables.begin(); it != tables.end();) {
        if (it->second.wdl.empty()) {
            // a DTZ table without its WDL table cannot be used
            it = tables.erase(it);
        } else {
            wdl_files++;
            ++it;
        }
    }
    if (syzygy_settings.verify && wdl_files > 0) {
        std::vector<SYZYGY_CANDIDATE> candidates;
        for (const auto& [name, files] : tables) candidates.push_back({name, files.wdl, files.dtz, files.codes});
        syzygy_verify_tables(candidates);
        for (const SYZYGY_CANDIDATE& c : candidates) {
            if (!c.wdl_ok) {
                tables.erase(c.name);
                wdl_files--;
                bad++;
            } else if (!c.dtz.empty() && !c.dtz_ok) {
                tables[c.name].dtz.clear();
                bad++;
            }
        }
    }
    if (wdl_files == 0) {
        print("syzygy: 0 tables found in %s; %s\n", dirs,
              syzygy_men ? ("still using " + loaded_dirs).c_str() : "no tables in use");
        return 0;
    }

    std::string path = good_dirs;
    std::string shadow;
    if (bad > 0) {
        if (!make_shadow(tables, shadow)) {
            print("syzygy: cannot make a folder for the good tables; nothing changed\n");
            std::swap(shadow, shadow_dir);
            remove_shadow();
            shadow_dir = shadow;
            return 0;
        }
        path = shadow;
    }
    tb_init(path.c_str());
    remove_shadow();
    shadow_dir = shadow;
    if (!shadow_dir.empty()) {
        static bool registered = false;
        if (!registered) atexit(remove_shadow);
        registered = true;
    }

    syzygy_men = int(TB_LARGEST);
    std::mt19937 rng(20261224);
    int ready = 0, dtz = 0, men = 0;
    for (const auto& [name, files] : tables) {
        if (!warm_up(files.codes, rng)) {
            print("syzygy: %s could not be read; its positions are searched\n", files.wdl.c_str());
            continue;
        }
        ready++;
        if (!files.dtz.empty()) dtz++;
        men = std::max(men, int(files.codes.size()));
    }
    syzygy_men = std::min<int>(men, int(TB_LARGEST));
    loaded_dirs = dirs;
    print("syzygy: %d tables found in %s (%d with DTZ), up to %d men\n", ready, dirs, dtz, syzygy_men);
    return ready;
}

int syzygy_wdl(const SYZYGY_POSITION& p) {
    // the library answers larger positions from whatever it finds
    if (__builtin_popcountll(p.white | p.black) > syzygy_men) return SYZYGY_NONE;
    const unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0,
                                    p.ep, p.white_to_move);
    if (r == TB_RESULT_FAILED) return SYZYGY_NONE;
    return int(r) - 2;
}

int syzygy_root(const SYZYGY_POSITION& p, int fifty, SYZYGY_ROOT_MOVE* moves, int max) {
    static unsigned results[TB_MAX_MOVES];
    const unsigned r = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                     unsigned(std::max(fifty, 0)), 0, p.ep, p.white_to_move, results);
    if (r == TB_RESULT_FAILED) return -1;
    if (r == TB_RESULT_CHECKMATE || r == TB_RESULT_STALEMATE) return 0;
    int n = 0;
    for (int i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED && n < max; i++) {
        const unsigned m = results[i];
        SYZYGY_ROOT_MOVE& t = moves[n++];
        t.from = int(TB_GET_FROM(m));
        t.to = int(TB_GET_TO(m));
        const unsigned promotes = TB_GET_PROMOTES(m);
        t.promote = promotes ? int(promotes) + 1 : 0;
        t.wdl = int(TB_GET_WDL(m)) - 2;
        t.dtz = int(TB_GET_DTZ(m));
    }
    return n;
}

#endif
