// Transposition table, eval and pawn hash tables: allocation, sizing,
// clearing, probing and storing.
#include "search/hash.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/output.h"

int PROCESSOR::age = 0;
u32 PROCESSOR::hash_tab_mask = 255;

// sizes the size commands print; the real entries may be padded larger
constexpr int TT_PRINT_SIZE = 16;
constexpr int PAWN_PRINT_SIZE = 24;
constexpr int EVAL_PRINT_SIZE = 8;

static_assert(sizeof(TT_ENTRY) == 16, "four slots must fill one 64-byte block");

namespace {

// ---- allocation: every new table is zeroed so it holds no stale matches ----

// Probes land on random pages: with 4 KB pages nearly every one misses the
// TLB as well, so tables of a huge page or more ask for huge pages.
constexpr size_t HUGE_PAGE = size_t(2) << 20;

// Tables are mapped straight from the kernel, whose pages read as zero until
// written: a new table costs nothing until the search touches it, where
// clearing it first cost start-up 15 ms and more for 64 MB. The mapping's
// start and length sit just below the table, for free_table.
struct MAPPING {
    void* base;
    size_t length;
};

void* alloc_aligned_zero(size_t bytes) {
    const size_t align = bytes >= HUGE_PAGE ? HUGE_PAGE : TT_ALIGN;
    bytes = (bytes + align - 1) / align * align;
    const size_t length = bytes + align;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const uintptr_t first = uintptr_t(base) + sizeof(MAPPING);
    void* p = reinterpret_cast<void*>((first + align - 1) / align * align);
    const MAPPING m{base, length};
    std::memcpy(static_cast<char*>(p) - sizeof m, &m, sizeof m);
#ifdef MADV_HUGEPAGE
    if (align == HUGE_PAGE) madvise(p, bytes, MADV_HUGEPAGE);   // only a hint: refused means small pages
#endif
    return p;
}

void free_table(void* p) {
    if (!p) return;
    MAPPING m;
    std::memcpy(&m, static_cast<char*>(p) - sizeof(MAPPING), sizeof m);
    munmap(m.base, m.length);
}

// Zeroes a table. A large one gets its pages handed back instead, which the
// kernel gives again zeroed when they are next touched: writing gigabytes of
// zeros ("new" with 32 threads and a big ht) kept the engine deaf for seconds.
void zero_table(void* p, size_t bytes) {
    if (bytes >= HUGE_PAGE && uintptr_t(p) % HUGE_PAGE == 0 &&
        madvise(p, (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE, MADV_DONTNEED) == 0)
        return;
    std::memset(p, 0, bytes);
}

// A group always reads four slots, so even a one-entry table has four.
size_t tt_slots(u32 entries) { return entries < TT_GROUP ? TT_GROUP : entries; }

// One kind of per-processor table: each processor holds `copies` of it, and
// all are of one size under one shared mask.
template <class T>
struct TABLE_KIND {
    const char* name;   // of its size command
    int print_size;     // bytes an entry takes in what the size command prints
    int copies;
    u32& mask;
    T*& (*at)(PROCESSOR& p, int copy);
    size_t (*bytes)(u32 entries);   // of one table

    T* alloc(u32 entries) const { return static_cast<T*>(alloc_aligned_zero(bytes(entries))); }
};

const TABLE_KIND<TT_ENTRY> TT_KIND{
    "ht", TT_PRINT_SIZE, 2, PROCESSOR::hash_tab_mask, [](PROCESSOR& p, int c) -> TT_ENTRY*& { return p.hash_tab[c]; },
    [](u32 entries) { return tt_slots(entries) * sizeof(TT_ENTRY); }};
const TABLE_KIND<PAWNHASH> PAWN_KIND{
    "pht", PAWN_PRINT_SIZE, 1, PROCESSOR::pawn_hash_tab_mask,
    [](PROCESSOR& p, int) -> PAWNHASH*& { return p.pawn_hash_tab; },
    [](u32 entries) { return size_t(entries) * sizeof(PAWNHASH); }};
const TABLE_KIND<EVALHASH> EVAL_KIND{
    "eht", EVAL_PRINT_SIZE, 1, PROCESSOR::eval_hash_tab_mask,
    [](PROCESSOR& p, int) -> EVALHASH*& { return p.eval_hash_tab; },
    [](u32 entries) { return size_t(entries) * sizeof(EVALHASH); }};

// New tables of one kind for processor p (0 entries: the current size);
// false, and p keeps its tables, when memory runs out.
template <class T>
bool reset_tables(PROCESSOR& p, const TABLE_KIND<T>& k, u32 entries) {
    if (entries == 0) entries = k.mask + 1;
    T* fresh[2] = {};
    for (int c = 0; c < k.copies; c++)
        if (!(fresh[c] = k.alloc(entries))) {
            for (T* t : fresh) free_table(t);
            return false;
        }
    for (int c = 0; c < k.copies; c++) {
        free_table(k.at(p, c));
        k.at(p, c) = fresh[c];
    }
    k.mask = entries - 1;
    return true;
}

// Zeroes p's tables of one kind, or with `release` gives them back.
template <class T>
void wipe_tables(PROCESSOR& p, const TABLE_KIND<T>& k, bool release) {
    for (int c = 0; c < k.copies; c++) {
        T*& t = k.at(p, c);
        if (release) {
            free_table(t);
            t = nullptr;
        } else if (t) {
            zero_table(t, k.bytes(k.mask + 1));
        }
    }
}

// Linux hands out address space freely and kills the process later, so a
// request beyond the machine's memory is refused up front.
bool fits_in_memory(size_t bytes) {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    return pages <= 0 || page <= 0 || bytes <= size_t(pages) * size_t(page);
}

// a mate score moved by `by` away from zero; others unchanged
int shift_mate(int score, int by) {
    if (score > WIN_SCORE) return score + by;
    if (score < -WIN_SCORE) return score - by;
    return score;
}
int mate_to_node(int score, int ply) { return shift_mate(score, TT_MATE_STEP * (ply + 1)); }
int mate_from_node(int score, int ply) { return shift_mate(score, -TT_MATE_STEP * (ply + 1)); }

void write_slot(TT_ENTRY& slot, u64 key, u64 data) {
    tt_store(slot.data, data);
    tt_store(slot.check, key ^ data);
}

}  // namespace

u32 hash_entries(int mb, int entry_size) {
    if (mb < 0 || mb > HASH_MB_MAX) return 0;
    const u64 quotient = u64(mb) * 1048576 / u64(entry_size);
    u64 entries = 1;
    while (2 * entries <= quotient) entries *= 2;
    return u32(entries);
}

// ---- per-processor tables ----

bool PROCESSOR::reset_hash_tab(u32 entries) { return reset_tables(*this, TT_KIND, entries); }
bool PROCESSOR::reset_eval_hash_tab(u32 entries) { return reset_tables(*this, EVAL_KIND, entries); }
bool PROCESSOR::reset_pawn_hash_tab(u32 entries) { return reset_tables(*this, PAWN_KIND, entries); }

void PROCESSOR::delete_hash_tables() {
    wipe_tables(*this, TT_KIND, true);
    wipe_tables(*this, PAWN_KIND, true);
    wipe_tables(*this, EVAL_KIND, true);
}

void PROCESSOR::clear_hash_tables() {
    for (int i = 0; i < n_processors; i++) {
        PROCESSOR* p = processors[i];
        if (!p) continue;
        wipe_tables(*p, TT_KIND, false);
        wipe_tables(*p, PAWN_KIND, false);
        wipe_tables(*p, EVAL_KIND, false);
    }
}

// ---- size commands ----
// Every processor's tables change together or not at all: the masks are
// shared, so one processor left at the old size would be probed out of range.

namespace {

bool refuse_size(const char* name, int mb, u32 entries, size_t bytes_per_processor) {
    if (entries == 0) {
        print("Error (size must be 0 to %d MB): %s %d\n", HASH_MB_MAX, name, mb);
        return true;
    }
    if (!fits_in_memory(bytes_per_processor * size_t(PROCESSOR::n_processors))) {
        print("Error (not enough memory, tables kept): %s %d\n", name, mb);
        return true;
    }
    return false;
}

void out_of_memory(const char* name, int mb) { print("Error (out of memory, tables kept): %s %d\n", name, mb); }

// The size command of one kind: every processor's tables of `mb` MB, or
// none changed.
template <class T>
void resize_tables(const TABLE_KIND<T>& k, int mb) {
    const u32 entries = hash_entries(mb, k.copies * k.print_size);
    if (refuse_size(k.name, mb, entries, k.copies * k.bytes(entries))) return;
    T* fresh[32][2] = {};
    bool ok = true;
    for (int i = 0; i < PROCESSOR::n_processors && ok; i++) {
        if (!processors[i]) continue;
        for (int c = 0; c < k.copies && ok; c++) ok = (fresh[i][c] = k.alloc(entries)) != nullptr;
    }
    if (!ok) {
        for (auto& row : fresh)
            for (T* t : row) free_table(t);
        out_of_memory(k.name, mb);
        return;
    }
    for (int i = 0; i < PROCESSOR::n_processors; i++) {
        PROCESSOR* p = processors[i];
        if (!p) continue;
        for (int c = 0; c < k.copies; c++) {
            free_table(k.at(*p, c));
            k.at(*p, c) = fresh[i][c];
        }
    }
    k.mask = entries - 1;
    print("%s %d X %d = %.1f MB\n", k.name, int(k.copies * entries), k.print_size,
          double(k.copies) * entries * k.print_size / 1048576);
}

}  // namespace

void cmd_ht(int mb) { resize_tables(TT_KIND, mb); }
void cmd_pht(int mb) { resize_tables(PAWN_KIND, mb); }
void cmd_eht(int mb) { resize_tables(EVAL_KIND, mb); }

template <class T>
static int megabytes(const TABLE_KIND<T>& k) {
    return int((u64(k.mask) + 1) * u64(k.copies) * u64(k.print_size) >> 20);
}
int ht_megabytes() { return megabytes(TT_KIND); }
int pht_megabytes() { return megabytes(PAWN_KIND); }
int eht_megabytes() { return megabytes(EVAL_KIND); }

// ---- probe and store ----

int SEARCHER::probe_hash(int col, const u64& hash_key, int depth, int ply, int& score, u32& move, int alpha,
                         int beta, int& mate_threat, int& singular, int& h_depth, bool exclusive) {
    u32 index;
    TT_ENTRY* table = tt_table(col, hash_key, index);

    // 1. the first slot of the group whose words decode to this key
    TT_ENTRY* slot = nullptr;
    u64 data = 0;
    for (u32 j = 0; j < TT_GROUP; j++) {
        TT_ENTRY& s = table[index ^ j];
        const u64 d = tt_load(s.data);
        if ((tt_load(s.check) ^ d) == hash_key) {
            slot = &s;
            data = d;
            break;
        }
    }
    if (!slot) return HASH_MISS;

    // 2. decode
    score = mate_from_node(tt_score(data), ply);
    move = tt_move(data);
    mate_threat |= tt_mate_threat(data);
    singular = tt_singular(data);
    const int d = h_depth = tt_depth(data);
    const int bound = tt_bound(data);

    // 3. deep enough for a cutoff
    if (d >= depth) {
        if (bound == TT_EXACT) return EXACT;
        if (bound == TT_LOWER && score >= beta) return LOWER;
        if (bound == TT_UPPER && score <= alpha) return UPPER;
    }
    // 4-5. an in-progress marker, or hints from a slightly shallow entry
    if (bound == TT_NO_BOUND) return HASH_BUSY;
    if (d >= depth - TT_NEAR_DEPTH) {
        if (bound == TT_UPPER && score < beta) return HASH_NO_NULL;
        if (bound == TT_EXACT && score > alpha) return HASH_NEAR_CUT;
        if (bound == TT_LOWER && score >= beta) return HASH_NEAR_CUT;
    }
    // 6. claim the node for this thread so others defer it
    if (exclusive) {
        const u64 marked = (data & ~((u64(0xff) << 48) | (u64(3) << 56))) | (u64(TT_BUSY_DEPTH) << 48) |
                           (u64(TT_NO_BOUND) << 56);
        write_slot(*slot, hash_key, marked);
    }
    return HASH_FOUND;
}

void SEARCHER::record_hash(int col, const u64& hash_key, int depth, int ply, int flags, int score, u32 move,
                           int mate_threat, int singular) {
    u32 index;
    TT_ENTRY* table = tt_table(col, hash_key, index);

    // 1. node-relative score and the stored bound; a negative depth would
    // wrap to a deep one in the 8-bit field
    score = mate_to_node(score, ply);
    if (depth < 0) depth = 0;
    const int bound = (flags >= EXACT && flags <= LOWER) ? flags - EXACT : TT_NO_BOUND;

    // 2. an empty or same-position slot, else the one least worth keeping
    TT_ENTRY* victim = nullptr;
    int victim_keep = 0;
    for (u32 j = 0; j < TT_GROUP; j++) {
        TT_ENTRY& s = table[index ^ j];
        const u64 old = tt_load(s.data);
        const u64 check = tt_load(s.check);
        if (check == 0 || (check ^ old) == hash_key) {
            // 3. same position or empty: only improve on what is there
            if (flags == HASH_FOUND && tt_move(old) == move) return;
            if (flags != HASH_BUSY && tt_depth(old) > depth && tt_bound(old) != TT_NO_BOUND) return;
            const u32 m = move ? move : tt_move(old);
            write_slot(s, hash_key,
                       tt_pack(m, score, depth, bound, mate_threat | tt_mate_threat(old), singular,
                               PROCESSOR::age));
            return;
        }
        const int keep = 16 * tt_age(old) + 8 * tt_singular(old) + tt_depth(old) / 4 +
                         (tt_bound(old) == TT_EXACT ? 32 : 0);
        if (!victim || keep < victim_keep) {
            victim = &s;
            victim_keep = keep;
        }
    }
    write_slot(*victim, hash_key, tt_pack(move, score, depth, bound, mate_threat, singular, PROCESSOR::age));
}

void SEARCHER::prefetch_tt() {
    u32 index;
    TT_ENTRY* table = tt_table(pos.player, pos.hash_key, index);
    __builtin_prefetch(table + index);
}

void SEARCHER::prefetch_qtt() {
    const PROCESSOR* p = processors[smp.processor_id];
    if (!p) return;
    if (p->pawn_hash_tab) __builtin_prefetch(p->pawn_hash_tab + (u32(pos.pawn_hash_key) & PROCESSOR::pawn_hash_tab_mask));
    if (p->eval_hash_tab) __builtin_prefetch(p->eval_hash_tab + (u32(eval_hash_key(pos)) & PROCESSOR::eval_hash_tab_mask));
}
