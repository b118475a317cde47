// The book builder's PGN reader, through the command as a user gives it: any
// file either builds a book the loader takes or leaves none, and the game
// position is never touched.
#include <sys/stat.h>

#include "book/book_file.h"
#include "book/build.h"
#include "book/probe.h"
#include "driver/commands.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::init_engine();
    const std::string pgn = fuzz::scratch_file("games.pgn", data, size);
    const std::string book = pgn + ".dat";
    remove(book.c_str());
    const u64 key = game.pos.hash_key;
    const int hply = game.pos.hply;
    // a small buffer and few plies so that a full buffer is reached too
    std::string args[] = {pgn, book, "64", "12"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    cmd_build(argv);
    if (game.pos.hash_key != key || game.pos.hply != hply) abort();
    if (FILE* f = fopen(book.c_str(), "rb")) {
        int w, b;
        if (!read_header(f, w, b) || w + b == 0 || w > 64 || b > 64) abort();
        // each section sorted, each key once
        BOOK_E prev, e;
        for (int side = 0; side < 2; side++) {
            const int first = side ? w : 0, n = side ? b : w;
            for (int i = 0; i < n; i++) {
                if (!read_entry(&e, first + i, f)) abort();
                if (i > 0 && !(prev.key < e.key)) abort();
                if (e.wins + e.losses + e.draws == 0) abort();
                prev = e;
            }
        }
        fclose(f);
    }
    return 0;
}
