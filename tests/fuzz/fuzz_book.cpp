// The book file loader and its lookups: any file is either refused or read
// without a read outside it, and merging it with itself gives a book again.
#include "book/book_file.h"
#include "book/build.h"
#include "book/probe.h"
#include "driver/commands.h"
#include "fuzz_common.h"

namespace {
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::init_engine();
    const std::string path = fuzz::scratch_file("book.dat", data, size);
    const BOOK_OPEN opened = open_book(path.c_str());
    if (opened == BOOK_OPENED) {
        book_loaded = true;
        for (const char* fen : POSITIONS) {
            game.set_board(fen);
            show_book_moves(game.pos);
        }
        book_loaded = false;
    }
    const std::string merged = path + ".merged";
    merge_books(path.c_str(), path.c_str(), merged.c_str(), 0.5, 2.0);
    if (FILE* f = fopen(merged.c_str(), "rb")) {
        int w, b;
        if (!read_header(f, w, b)) abort();
        fclose(f);
        remove(merged.c_str());
    }
    return 0;
}
