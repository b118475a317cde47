// Reading the trainer's data: text lines parsed in threads into packed positions.
#include "tune/train_data.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

namespace {

// Turns text data files into packed records and splits them into a training and a held-out set.
// train_read fills a block, cuts it at line ends, has one thread parse each piece into its own
// vector, then joins them and merges the results alone, in file order. Every line leaves an entry,
// readable or not, so the merge can count lines and knows where each one ended. train_features
// undoes the packing, giving input indices for both views.
constexpr uint64_t FNV_BASIS = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && blank(*p)) p++;
    return p;
}

// Gives 0..5 for PNBRQK, 6..11 for the lower-case men and -1 otherwise. strchr also finds the
// terminating zero, so without the test on c a zero byte would come back as 12.
int man_code(char c) {
    static const char letters[] = "PNBRQKpnbrqk";
    const char* at = c ? std::strchr(letters, c) : nullptr;
    return at ? int(at - letters) : -1;
}

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The top 53 bits of the hash become a double in [0, 1), so a share of 0 holds out no run and a
// share of 1 holds out every run.
bool held_run(uint64_t seed, uint64_t run, double share) {
    return double(mix(mix(seed) ^ run) >> 11) * 0x1.0p-53 < share;
}

// A skipped line in a thread's output: result outside 0..2. `unused` holds the
// offset just past the line in the block, so a stop at --max-positions hashes
// exactly the lines taken.
constexpr uint8_t SKIPPED = 255;

// An empty piece just clears what the last block left in out. Offsets count from block, not begin,
// because the hash runs from the block's start; 64 pieces of 4 MiB at most keep them within 32
// bits.
void parse_piece(const char* begin, const char* end, const char* block, std::vector<TRAIN_POS>& out) {
    out.clear();
    while (begin < end) {
        const char* nl = static_cast<const char*>(std::memchr(begin, '\n', size_t(end - begin)));
        const char* stop = nl ? nl : end;
        const char* next = nl ? nl + 1 : end;
        TRAIN_POS p{};
        if (!train_parse_line(begin, size_t(stop - begin), p)) p.result = SKIPPED;
        if (stop > begin || nl) {
            p.unused = uint32_t(next - block);
            out.push_back(p);
        }
        begin = next;
    }
}

}  // namespace

// Walks the squares upwards in step with the nibbles, so nibble k belongs to the k-th set bit.
// Each view has its own men at 0..383 and the enemy's at 384..767, and Black's view flips the
// ranks. A white pawn on e2 (square 12) is 12 for White and 384 + 52 = 436 for Black.
int train_features(const TRAIN_POS& p, uint16_t* own, uint16_t* their) {
    uint64_t b = p.occupied;
    int k = 0;
    while (b) {
        const int sq = __builtin_ctzll(b);
        b &= b - 1;
        const int code = (p.men[k >> 1] >> ((k & 1) * 4)) & 15;
        const int colour = code >= 6, type = code - 6 * colour;
        const uint16_t white_view = uint16_t((colour ? 384 : 0) + 64 * type + sq);
        const uint16_t black_view = uint16_t((colour ? 0 : 384) + 64 * type + (sq ^ 56));
        own[k] = p.black ? black_view : white_view;
        their[k] = p.black ? white_view : black_view;
        k++;
    }
    return k;
}

// Writes out after the last check, so a rejected line leaves it as it was.
bool train_parse_line(const char* line, size_t length, TRAIN_POS& out) {
    const char* p = line;
    const char* end = line + length;
    p = skip_blanks(p, end);
    int8_t board[64];
    std::memset(board, -1, sizeof board);
    int rank = 7, file = 0, kings[2] = {0, 0}, men = 0;
    for (; p < end && !blank(*p); p++) {
        const char c = *p;
        if (c == '/') {
            // A slash must follow a full rank, and none may follow the first rank.
            if (file != 8 || rank == 0) return false;
            rank--;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return false;
        } else {
            const int code = man_code(c);
            if (code < 0 || file >= 8) return false;
            if (code % 6 == 0 && (rank == 0 || rank == 7)) return false;
            if (code % 6 == 5) kings[code / 6]++;
            board[rank * 8 + file++] = int8_t(code);
            men++;
        }
    }
    if (rank != 0 || file != 8 || kings[0] != 1 || kings[1] != 1 || men > MAX_MEN) return false;
    p = skip_blanks(p, end);
    if (p == end || (*p != 'w' && *p != 'b')) return false;
    const bool black = *p++ == 'b';
    if (p < end && !blank(*p) && *p != '|') return false;
    // the rest of the FEN does not reach the net
    const char* bar = static_cast<const char*>(std::memchr(p, '|', size_t(end - p)));
    if (!bar) return false;
    p = skip_blanks(bar + 1, end);
    // from_chars accepts a minus sign but no plus.
    if (p < end && *p == '+') p++;
    int score = 0;
    auto [after_score, e1] = std::from_chars(p, end, score);
    // Catches a missing number and one too large for int; 12.5 stops at the point and fails the
    // test for the bar below.
    if (e1 != std::errc()) return false;
    p = skip_blanks(after_score, end);
    if (p == end || *p != '|') return false;
    p = skip_blanks(p + 1, end);
    // exactly these spellings: a line cut short inside "0.5" ("0", "0.") must
    // not read as a loss
    const char* last = end;
    while (last > p && blank(last[-1])) last--;
    const std::string_view word(p, size_t(last - p));
    int white_result;
    if (word == "1.0") white_result = 2;
    else if (word == "0.5") white_result = 1;
    else if (word == "0.0") white_result = 0;
    else return false;

    out = TRAIN_POS{};
    int k = 0;
    for (int sq = 0; sq < 64; sq++) {
        if (board[sq] < 0) continue;
        out.occupied |= 1ULL << sq;
        // The first man takes the low nibble, the second the high one: bare kings on e1 (5) and e8
        // (11) give the byte 0xB5.
        out.men[k >> 1] |= uint8_t(board[sq] << ((k & 1) * 4));
        k++;
    }
    // Clamped before the sign is turned, so either sign fits int16_t.
    score = std::max(-32000, std::min(32000, score));
    out.score = int16_t(black ? -score : score);
    out.result = uint8_t(black ? 2 - white_result : white_result);
    out.black = black;
    return true;
}

bool train_read(const std::vector<std::string>& files, const TRAIN_READ& opt, TRAIN_DATA& data,
                std::string& error) {
    // more threads than this gain nothing and would only grow the block
    const int threads = std::max(1, std::min(opt.threads, 64));
    const size_t piece_bytes = size_t(4) << 20;
    const size_t block_bytes = piece_bytes * size_t(threads);
    std::unique_ptr<char[]> block(new char[block_bytes]);
    std::vector<std::vector<TRAIN_POS>> parsed(static_cast<size_t>(threads));
    // a missing file is found before a long read, not after it
    for (const std::string& name : files) {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) {
            error = "cannot open " + name;
            return false;
        }
        std::fclose(f);
    }
    data.hash = FNV_BASIS;
    // Positions already in data count towards the limit and carry on the run numbering, while the
    // hash starts afresh.
    uint64_t taken = data.train.size() + data.held.size();
    bool full = opt.max_positions && taken >= opt.max_positions;
    for (const std::string& name : files) {
        if (full) break;
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) {
            error = "cannot open " + name;
            return false;
        }
        size_t carried = 0;
        bool eof = false;
        while (!eof && !full) {
            const size_t got = std::fread(block.get() + carried, 1, block_bytes - carried, f);
            size_t have = carried + got;
            eof = got < block_bytes - carried;
            if (have == 0) break;
            // whole lines only, but a line longer than a block is cut there (and skipped)
            size_t used = have;
            if (!eof) {
                const void* last = memrchr(block.get(), '\n', have);
                if (last) used = size_t(static_cast<const char*>(last) - block.get()) + 1;
            }
            // pieces of whole lines for the threads
            std::vector<const char*> cuts{block.get()};
            for (int t = 1; t < threads; t++) {
                const char* want = block.get() + used * size_t(t) / size_t(threads);
                // A long line can push the previous cut past this thread's even share; starting
                // from that cut keeps the cuts in order, and the piece may then be empty.
                if (want < cuts.back()) want = cuts.back();
                const char* nl = static_cast<const char*>(
                    std::memchr(want, '\n', size_t(block.get() + used - want)));
                cuts.push_back(nl ? nl + 1 : block.get() + used);
            }
            cuts.push_back(block.get() + used);
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; t++)
                pool.emplace_back(parse_piece, cuts[size_t(t)], cuts[size_t(t) + 1], block.get(),
                                  std::ref(parsed[size_t(t)]));
            for (auto& th : pool) th.join();
            size_t hashed_to = used;
            for (int t = 0; t < threads && !full; t++) {
                for (const TRAIN_POS& p : parsed[size_t(t)]) {
                    data.lines++;
                    if (p.result == SKIPPED) {
                        data.skipped++;
                    } else {
                        TRAIN_POS q = p;
                        q.unused = 0;
                        // taken counts on across blocks and files, so positions 0..63 form run 0
                        // and 64..127 run 1; skipped lines do not shift the runs.
                        const bool held = held_run(opt.seed, taken / HOLD_RUN, opt.holdout);
                        (held ? data.held : data.train).push_back(q);
                        taken++;
                    }
                    if (opt.max_positions && taken >= opt.max_positions) {
                        full = true;
                        hashed_to = p.unused;
                        break;
                    }
                }
            }
            for (size_t i = 0; i < hashed_to; i++)
                data.hash = (data.hash ^ uint8_t(block[i])) * FNV_PRIME;
            // The unfinished line moves to the front and the next read continues behind it. It is
            // shorter than a block, since used is at least 1, so there is room to read.
            carried = have - used;
            std::memmove(block.get(), block.get() + used, carried);
        }
        std::fclose(f);
    }
    return true;
}
