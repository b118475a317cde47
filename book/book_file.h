// The book file: an 8-byte header with the two section counts, then 16-byte
// records, the positions reached by white moves first, then those reached by
// black moves, each section sorted by key. Little-endian whatever the host.
#pragma once

#include <cstdio>
#include <string>

#include "board/position.h"

constexpr int BOOK_HEADER_BYTES = 8;
constexpr int BOOK_RECORD_BYTES = 16;
constexpr u16 BOOK_LEARN_NEW = 100;
// both counts at their largest: no book can need more
constexpr long long BOOK_MAX_BYTES = BOOK_HEADER_BYTES + BOOK_RECORD_BYTES * 2 * 2147483647LL;
constexpr int BOOK_FIELD_MAX = 65535;   // counts and learn are 16-bit in the file

struct BOOK_E {
    u64 key = 0;
    u16 wins = 0;
    u16 losses = 0;
    u16 draws = 0;
    u16 learn = BOOK_LEARN_NEW;
};
static_assert(sizeof(BOOK_E) == 16, "a record is 16 bytes in memory as in the file");

// the engine's own book, opened at start-up
extern FILE* book_file;
extern int w_positions;
extern int b_positions;

// Counts and learn saturate instead of wrapping: a popular position must not
// come out of a big collection looking unplayed.
inline u16 sat16(i64 v) { return u16(v < 0 ? 0 : v > BOOK_FIELD_MAX ? BOOK_FIELD_MAX : v); }

u64 read_bytes(int n, FILE* file);
bool read_entry(BOOK_E* entry, i64 index, FILE* file);
// next record at the current file position
bool read_next_entry(BOOK_E* entry, FILE* file);
bool write_entry(const BOOK_E& entry, FILE* file);
bool write_header(int w, int b, FILE* file);

// Reads the header and checks that both sections lie inside the file, so
// that no lookup can ever seek past its end.
bool read_header(FILE* file, int& w, int& b);

// ascending key, unsigned 64-bit comparison (for qsort)
int compare(const void* a, const void* b);

// A book being written goes to a temporary file beside its target and
// replaces the target only when complete: a failed write leaves the old book
// intact, a merge may name one of its inputs as output, and a running engine
// never reads a half-written book.dat.
class BOOK_WRITER {
public:
    ~BOOK_WRITER();
    bool open(const char* path);   // prints one line when the file cannot be created
    FILE* file() const { return file_; }
    bool commit();                 // prints one line when the book could not be written
    void abort();

private:
    FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
};

// Opens `path` as the engine's book, replacing any open one. A file that does
// not fit its header is refused with one line printed.
enum BOOK_OPEN { BOOK_OPENED, BOOK_ABSENT, BOOK_REFUSED };
BOOK_OPEN open_book(const char* path);
