// Looking positions up in the open book and choosing among the book moves.
#include "book/probe.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/output.h"

namespace {
const char BOOK_NAME[] = "book.dat";
constexpr int RANDOM_SPAN = 15;   // added to a playable weight so close candidates vary
constexpr int RAND_15BIT = 0x7fff;
}

int book_sortv(const BOOK_E& e, int sum) {
    const int played = book_played(e);
    if (played <= 0 || sum <= 0) return 0;
    const int pct = (2 * e.wins + e.draws) * 50 / played;
    // single precision, factors in this order, so weights are reproducible
    float v = float(e.learn) * 0.01f;
    v *= float(played);
    v *= float(pct);
    v *= 1.0f / float(sum);
    return int(v);
}

// Binary search of the section of `mover`; lo and hi stay inside it whatever
// the records hold, so even an unsorted section is never read past its end.
static bool probe_book(int mover, u64 key, BOOK_E& out) {
    i64 lo = mover == white ? 0 : w_positions;
    i64 hi = mover == white ? i64(w_positions) - 1 : i64(w_positions) + b_positions - 1;
    while (lo <= hi) {
        const i64 mid = lo + (hi - lo) / 2;
        BOOK_E e;
        if (!read_entry(&e, mid, book_file)) return false;
        if (e.key == key) {
            out = e;
            return true;
        }
        if (key < e.key) hi = mid - 1;
        else lo = mid + 1;
    }
    return false;
}

// the book moves among the given legal moves of s, printed; a move chosen
// among them or 0
static u32 book_move(POSITION& s, const u32* legal, int count) {
    if (!book_file) return 0;
    const int n = count < MAX_MOVES ? count : MAX_MOVES;
    u32 moves[MAX_MOVES];
    int totals[MAX_MOVES];
    BOOK_E records[MAX_MOVES];
    int sum = 0;

    // 1. the position after each move, in the section of the side that made it
    for (int i = 0; i < n; i++) {
        moves[i] = legal[i];
        totals[i] = 0;
        const int mover = s.player;
        s.do_move(moves[i]);
        // a record without games counts as no record: it cannot be weighed
        if (!s.draw() && probe_book(mover, s.hash_key, records[i])) totals[i] = book_played(records[i]);
        s.undo_move();
        sum += totals[i];
    }

    // 2. most played first
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (totals[j] > totals[i]) {
                std::swap(moves[i], moves[j]);
                std::swap(totals[i], totals[j]);
                std::swap(records[i], records[j]);
            }

    // 3. weigh, print and choose
    if (sum > 0) print("  Move   Played     +        -        =     Learn  Sortv\n");
    int best = 0;
    u32 chosen = 0;
    for (int i = 0; i < n; i++) {
        if (!totals[i]) continue;
        const BOOK_E& e = records[i];
        const int played = totals[i];
        int sortv = book_sortv(e, sum);
        if (sortv) {
            // rand() may exceed 15 bits here: keep the 0..15 span
            sortv += (rand() & RAND_15BIT) * RANDOM_SPAN / RAND_15BIT;
            if (sortv > best) {
                best = sortv;
                chosen = moves[i];
            }
        }
        char text[16];
        mov_str(moves[i], text);
        print("%6s %8d %7.2f%% %7.2f%% %7.2f%% %6d %6d\n", text, played, 100.0 * e.wins / played,
              100.0 * e.losses / played, 100.0 * e.draws / played, int(e.learn), sortv);
    }
    return chosen;
}

void show_book_moves(POSITION& s) {
    if (!book_loaded || !book_file) return;
    u32 moves[MAX_MOVES];
    const u32* const end = s.gen_all(moves);
    int kept = 0;
    for (const u32* m = moves; m != end; m++) {
        const u32 move = *m;
        const int mover = s.player;
        s.do_move(move);
        const LIST* k = s.plist[COMBINE(mover, king)];
        const bool legal = k && !s.attacks(s.player, k->sq);
        s.undo_move();
        if (legal) moves[kept++] = move;
    }
    book_move(s, moves, kept);
}

// book.dat of the folder the configuration came from ("" the working folder)
static std::string book_name = BOOK_NAME;

void load_book(const std::string& folder) {
    book_name = folder + BOOK_NAME;
    book_loaded = open_book(book_name.c_str()) == BOOK_OPENED;
}

// the book holds standard chess only
u32 root_book_move(POSITION& root, const u32* moves, int count) {
    return book_loaded && !chess960 ? book_move(root, moves, count) : 0;
}

bool cmd_book_file(const char* path) {
    const BOOK_OPEN r = open_book(path);
    if (r == BOOK_ABSENT) print("Error (no book file, book stays off): %s\n", path);
    book_loaded = r == BOOK_OPENED;
    return book_loaded;
}

void cmd_book(POSITION& pos, const char* argument) {
    if (!argument) {
        show_book_moves(pos);
        return;
    }
    if (!strcmp(argument, "off")) {
        book_loaded = false;
    } else if (!strcmp(argument, "on")) {
        // a book.dat made since start-up is taken up here
        if (!book_file && open_book(book_name.c_str()) == BOOK_ABSENT)
            print("Error (no book file, book stays off): %s\n", book_name.c_str());
        book_loaded = book_file != nullptr;
    }
}
bool book_loaded = false;
