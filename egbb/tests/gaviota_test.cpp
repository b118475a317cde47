// Every legal 3-man position against Debian's Gaviota tablebases: the same
// result and the same distance to mate.
#include <sys/stat.h>

#include "egbb/tests/helpers.h"

#ifdef HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace egbb {
namespace {

#ifdef HAVE_GAVIOTA

// The three arrays run in parallel, so the index of the first file found gives both the folder and
// its compression scheme. Only the queen file is looked for; the test checks the rest of the set
// itself. When nothing is found, scheme stays unchanged and the result is null.
const char* gaviota_folder(int* scheme) {
    static const char* const dirs[] = {"/usr/share/gaviotatb/gtb4", "/usr/share/gaviotatb/gtb3",
                                       "/usr/share/gaviotatb/gtb2", "/usr/share/gaviotatb/gtb1"};
    static const char* const files[] = {"kqk.gtb.cp4", "kqk.gtb.cp3", "kqk.gtb.cp2", "kqk.gtb.cp1"};
    static const int schemes[] = {tb_CP4, tb_CP3, tb_CP2, tb_CP1};
    for (int i = 0; i < 4; i++) {
        struct stat st;
        if (stat((std::string(dirs[i]) + "/" + files[i]).c_str(), &st) == 0) {
            *scheme = schemes[i];
            return dirs[i];
        }
    }
    return nullptr;
}

// Our score for what Gaviota says, for the side to move.
int gaviota_score(int side, unsigned info, unsigned plies) {
    if (info == tb_DRAW) return 0;
    // Comparing the two conditions covers both colours: with Black to move and Black mating, both
    // are false, which makes the mover the winner.
    bool mover_wins = (info == tb_WMATE) == (side == WHITE);
    int s = EGBB_WIN - EGBB_PLY * int(plies);
    return mover_wins ? s : -s;
}

TEST(Gaviota, EveryThreeManPositionAgrees) {
    int scheme = 0;
    const char* folder = gaviota_folder(&scheme);
    if (!folder) GTEST_SKIP() << "Gaviota's 3-man files are not installed (package gaviotatb)";
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    // The path list must exist before tb_init and is released last, after the cache and the
    // library.
    const char** paths = tbpaths_init();
    paths = tbpaths_add(paths, folder);
    tb_init(0, scheme, paths);
    tbcache_init(16 << 20, 10);
    // Bit 1 stands for a complete 3-man set, which the search for one file could not establish.
    ASSERT_TRUE(tb_availability() & 2) << "incomplete 3-man set in " << folder;

    // Indexed by our piece type, from king to pawn; entry 0 is a filler because types start at 1.
    static const unsigned char gaviota_type[] = {0, tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};
    for (int type = QUEEN; type <= PAWN; type++) {
        for (int colour = WHITE; colour <= BLACK; colour++) {
            int piece = make_piece(colour, type);
            long checked = 0, wrong = 0;
            for (int wk = 0; wk < 64; wk++)
                for (int bk = 0; bk < 64; bk++)
                    for (int sq = 0; sq < 64; sq++)
                        for (int side = WHITE; side <= BLACK; side++) {
                            Position p;
                            p.n = 3;
                            p.side = side;
                            p.square[0] = uint8_t(wk);
                            p.square[1] = uint8_t(bk);
                            p.piece[2] = uint8_t(piece);
                            p.square[2] = uint8_t(sq);
                            // Drops impossible placements before either library is asked, so each
                            // remaining one must have an answer from both.
                            if (!is_legal(p)) continue;
                            // Gaviota takes one list per colour, king first and closed by
                            // tb_NOSQUARE and tb_NOPIECE. The third man goes into slot 1 of its
                            // own colour's list, and the other list keeps just the king.
                            unsigned ws[3] = {unsigned(wk), tb_NOSQUARE, tb_NOSQUARE};
                            unsigned bs[3] = {unsigned(bk), tb_NOSQUARE, tb_NOSQUARE};
                            unsigned char wp[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
                            unsigned char bp[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
                            (colour == WHITE ? ws : bs)[1] = unsigned(sq);
                            (colour == WHITE ? wp : bp)[1] = gaviota_type[type];
                            unsigned info = 0, plies = 0;
                            // The hard probe reads from disk when the cache lacks the position.
                            // Our side numbers pass straight through, as both count White as 0 and
                            // Black as 1.
                            ASSERT_TRUE(tb_probe_hard(unsigned(side), tb_NOSQUARE, tb_NOCASTLE, ws, bs, wp, bp, &info,
                                                      &plies));
                            int ours = (*api)(p), theirs = gaviota_score(side, info, plies);
                            checked++;
                            // wrong goes up at every mismatch, but only the first five per piece
                            // are printed.
                            if (ours != theirs && wrong++ < 5)
                                ADD_FAILURE() << "piece " << piece << " wk " << wk << " bk " << bk << " at " << sq
                                              << " side " << side << ": ours " << ours << ", Gaviota " << theirs;
                        }
            EXPECT_EQ(wrong, 0) << "piece " << piece;
            // Guards against an empty pass: of 524288 placements per piece, a broken legality
            // filter could leave too few to prove anything.
            EXPECT_GT(checked, 50000) << "piece " << piece;
        }
    }
    tbcache_done();
    tb_done();
    tbpaths_done(paths);
}

#else

// Keeps the test's name in builds without the library, where it shows as skipped instead of
// vanishing.
TEST(Gaviota, EveryThreeManPositionAgrees) {
    GTEST_SKIP() << "built without Debian's Gaviota probing library (package libgaviotatb-dev)";
}

#endif

}  // namespace
}  // namespace egbb
