// The "build" command: replay PGN games and count, for every position reached
// early in a game, how the game ended for the side that made the move.
#include "book/build.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "book/book_file.h"
#include "base/input_file.h"
#include "base/output.h"

namespace {
const char DEFAULT_PGN[] = "book.pgn";
const char DEFAULT_BOOK[] = "book.dat";
constexpr int DEFAULT_SIZE = 1048576;     // records per side
constexpr int DEFAULT_HALF_PLIES = 30;
constexpr int MARK_PLAIN = 1;
constexpr int MARK_GOOD = 4;              // "!", and the factor of each further "!"
constexpr int MAX_MOVE_TEXT = 32;         // longer tokens are no moves
const char TOKEN_SEPARATORS[] = " \t\r\n";
const char PIECE_LETTERS[] = "KQRBNPkqrbnp";

enum { NO_RESULT, WHITE_WON, BLACK_WON, DRAWN };

// One side's records in the order first met, with a key index beside them:
// a big collection makes hundreds of thousands of records, so a lookup must
// not walk the buffer.
class RECORDS {
public:
    bool reserve(int capacity) {
        capacity_ = size_t(capacity);
        try {
            records_.reserve(capacity_);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    // null when the key is new and the buffer is full
    BOOK_E* find_or_add(u64 key) {
        if (2 * (records_.size() + 1) > slots_.size()) grow();
        size_t i = slot_of(key);
        for (; slots_[i] != EMPTY; i = (i + 1) & mask_)
            if (records_[slots_[i]].key == key) return &records_[slots_[i]];
        if (records_.size() >= capacity_) return nullptr;
        slots_[i] = u32(records_.size());
        BOOK_E e;
        e.key = key;
        records_.push_back(e);
        return &records_.back();
    }
    BOOK_E* data() { return records_.data(); }
    int count() const { return int(records_.size()); }

private:
    static constexpr u32 EMPTY = 0xffffffffu;
    size_t slot_of(u64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void grow() {
        int bits = 10;
        while ((size_t(1) << bits) < 2 * (records_.size() + 1)) bits++;
        slots_.assign(size_t(1) << bits, EMPTY);
        mask_ = (size_t(1) << bits) - 1;
        shift_ = 64 - bits;
        for (size_t r = 0; r < records_.size(); r++) {
            size_t i = slot_of(records_[r].key);
            while (slots_[i] != EMPTY) i = (i + 1) & mask_;
            slots_[i] = u32(r);
        }
    }

    std::vector<BOOK_E> records_;
    std::vector<u32> slots_;
    size_t capacity_ = 0;
    size_t mask_ = 0;
    int shift_ = 64;
};

int result_of(const char* value) {
    if (!strncmp(value, "1-0", 3)) return WHITE_WON;
    if (!strncmp(value, "0-1", 3)) return BLACK_WON;
    if (!strncmp(value, "1/2-1/2", 7)) return DRAWN;
    return NO_RESULT;
}

// move numbers, results and the unfinished-game sign
bool is_move_token(const char* t) {
    return !strchr(t, '.') && !strchr(t, '*') && !(strchr(t, '-') && strchr(t, '1'));
}

bool is_castling_word(const char* t) {
    static const char* const words[] = {"o-o", "O-O", "0-0", "o-o-o", "O-O-O", "0-0-0"};
    for (const char* w : words)
        if (!strcmp(t, w)) return true;
    return false;
}
}  // namespace

int move_mark(const char* token) {
    if (strchr(token, '?')) return 0;
    const char* p = strchr(token, '!');
    if (!p) return MARK_PLAIN;
    int mark = MARK_GOOD;
    for (p++; *p == '!'; p++) mark = mark * MARK_GOOD > BOOK_FIELD_MAX ? BOOK_FIELD_MAX : mark * MARK_GOOD;
    return mark;
}

bool san_shape_ok(const char* text) {
    char t[MAX_MOVE_TEXT];
    if (strlen(text) >= sizeof t) return false;
    strcpy(t, text);
    if (char* c = strchr(t, '+')) *c = 0;
    else if (char* m = strchr(t, '#')) *m = 0;
    if (is_castling_word(t)) return true;
    if (char* eq = strchr(t, '=')) {
        if (!eq[1] || !strchr(PIECE_LETTERS, eq[1])) return false;
        *eq = 0;
    }
    return strlen(t) >= 2;
}

namespace {
// One position of the game being read, kept until the game has been read
// whole: a game with a bad move is skipped without a trace in the book.
struct PENDING {
    u64 key;
    int mover;
    int mark;
};

// The game position and the set-up text it came from are the user's: the
// games are replayed on a board of their own, and the shared set-up record
// is put back afterwards.
class SAVED_SETUP {
public:
    SAVED_SETUP() { memcpy(fen_, HIST_STACK::start_fen, sizeof fen_); }
    ~SAVED_SETUP() { memcpy(HIST_STACK::start_fen, fen_, sizeof fen_); }

private:
    char fen_[sizeof HIST_STACK::start_fen];
};
}  // namespace

// color: BUILD_*
static void build_book(const char* pgn, const char* book, int size, int half_plies, int color,
                       const std::atomic<int>* stop) {
    std::string why;
    FILE* in = open_input_file(pgn, "r", NO_SIZE_LIMIT, why);
    if (!in) {
        if (why == "is missing") print("Error (cannot open PGN file): %s\n", pgn);
        else print("Error (PGN file refused): %s\n", input_file_problem(pgn, why).c_str());
        return;
    }
    RECORDS records[2];
    if (!records[white].reserve(size) || !records[black].reserve(size)) {
        fclose(in);
        print("Error (book buffer too large): %d\n", size);
        return;
    }
    SAVED_SETUP saved;
    std::unique_ptr<POSITION> board(new POSITION);
    board->set_board(start_fen);

    int game_result = NO_RESULT, games = 0, skipped = 0, lines = 0, depth = 0;
    int game_ply = 0;           // half-moves of the current game
    bool game_bad = false;      // the current game has a move that could not be read
    std::vector<PENDING> pending;
    char* line = nullptr;
    size_t line_cap = 0;
    bool overflow = false;

    // a game's positions go into the book once the game has been read whole
    auto end_game = [&] {
        if (game_bad) {
            pending.clear();
            return;
        }
        for (const PENDING& p : pending) {
            BOOK_E* e = records[p.mover].find_or_add(p.key);
            if (!e) {
                overflow = true;
                break;
            }
            if (game_result == DRAWN) e->draws = sat16(e->draws + 1);
            else if ((game_result == WHITE_WON) == (p.mover == white)) e->wins = sat16(e->wins + 1);
            else e->losses = sat16(e->losses + 1);
            e->learn = sat16(i64(e->learn) * p.mark);
        }
        pending.clear();
    };

    // 1. replay every game, recording its early positions
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    while (!overflow && !stopped() && getline(&line, &line_cap, in) != -1) {
        lines++;
        if (line[0] == '[' && depth == 0) {
            if (!strncmp(line + 1, "Result ", 7)) {
                if (games > 0) end_game();
                game_result = strlen(line) > 9 ? result_of(line + 9) : NO_RESULT;
                games++;
                game_bad = false;
                print("Game %d\t\r", games);
                board->set_board(start_fen);
                game_ply = 0;
            }
            continue;
        }
        if (isspace((unsigned char)line[0])) continue;

        char* save = nullptr;
        for (char* t = strtok_r(line, TOKEN_SEPARATORS, &save); t; t = strtok_r(nullptr, TOKEN_SEPARATORS, &save)) {
            if (strchr(t, '{')) depth++;
            if (strchr(t, '}')) {
                if (depth > 0) depth--;
                continue;
            }
            // moves before the first game's tags belong to no game
            if (depth > 0 || !is_move_token(t) || game_bad || games == 0) continue;
            // the rest of a game longer than the history can hold is not replayed
            if (board->hply >= MAX_GAME_PLY) continue;

            const int mark = move_mark(t);
            char text[MAX_MOVE_TEXT];
            u32 move = 0;
            bool found = false;
            if (strlen(t) < sizeof text) {
                strcpy(text, t);
                text[strcspn(text, "?!")] = 0;
                found = san_shape_ok(text) && board->san_mov(move, text) && move;
            }
            if (!found) {
                print("Incorrect move %s at game %d line %d: game skipped\n", t, games, lines);
                game_bad = true;
                skipped++;
                continue;
            }
            const int mover = board->player;
            board->do_move(move);
            game_ply++;

            const bool recorded_side = color == BUILD_BOTH || (color == BUILD_WHITE) == (mover == white);
            if (game_result == NO_RESULT || game_ply >= half_plies || !recorded_side) continue;
            pending.push_back({board->hash_key, mover, mark});
        }
    }
    if (!overflow && games > 0) end_game();
    free(line);
    fclose(in);
    if (stopped()) return;
    if (overflow) {
        print("Book buffer overflow\n");
        return;
    }
    const int nw = records[white].count(), nb = records[black].count();
    print("\n%d games read, %d skipped\n", games - skipped, skipped);
    // an empty result must not replace a book that holds something
    if (games == skipped) {
        print("Error (no game read, book kept): %s\n", book);
        return;
    }
    if (nw + nb == 0) {
        print("Error (no position recorded, book kept): %s\n", book);
        return;
    }

    // 2. both sections sorted by key
    BOOK_WRITER out;
    if (!out.open(book)) return;
    print("w_positions %d\nb_positions %d\n", nw, nb);
    print("Sorting...\n");
    // std::sort takes an empty range; qsort must not be handed its null data
    for (int side = white; side <= black; side++)
        std::sort(records[side].data(), records[side].data() + records[side].count(),
                  [](const BOOK_E& a, const BOOK_E& b) { return a.key < b.key; });
    print("Writing...\n");
    bool ok = write_header(nw, nb, out.file());
    for (int side = white; side <= black; side++)
        for (int i = 0; i < records[side].count() && ok; i++) ok = write_entry(records[side].data()[i], out.file());
    if (!ok) {
        out.abort();
        print("Error (cannot write book file): %s\n", book);
        return;
    }
    if (out.commit()) print("Finished\n");
}

void cmd_build(char** arguments, const std::atomic<int>* stop) {
    const char* pgn = DEFAULT_PGN;
    const char* book = DEFAULT_BOOK;
    int size = DEFAULT_SIZE, half_plies = DEFAULT_HALF_PLIES, color = BUILD_BOTH;
    int position = 0;
    for (char** a = arguments; *a; a++) {
        if (!strcmp(*a, "white")) color = BUILD_WHITE;
        else if (!strcmp(*a, "black")) color = BUILD_BLACK;
        else if (position == 0) pgn = *a, position++;
        else if (position == 1) book = *a, position++;
        else if (position == 2) size = atoi(*a), position++;
        else if (position == 3) half_plies = atoi(*a), position++;
    }
    if (size < 0) size = 0;
    build_book(pgn, book, size, half_plies, color, stop);
}
