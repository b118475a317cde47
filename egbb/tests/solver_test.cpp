// The solver's parts in-process: retractions mirror moves, numbering
// respects the symmetries, and solving tables here (under the sanitizers
// too) gives exactly the files the build step made.
#include <random>

#include "egbb/indexer.h"
#include "egbb/material.h"
#include "egbb/solver.h"
#include "egbb/table_file.h"
#include "egbb/tests/helpers.h"

namespace egbb {
namespace {

// Checks the move generator, the numbering and the solver against each other on random legal
// placements of each catalogue table, drawn from fixed seeds. random_legal redraws until a
// placement is legal and feeds the first two tests. Files maps the finished tables and plays two
// parts in the last test: it answers the solver's lookups, and it is the reference the fresh
// values are compared with.
Position random_legal(std::mt19937& rng, const TableShape& s) {
    for (;;) {
        const Position p = random_placement(rng, s);
        if (is_legal(p)) return p;
    }
}

// Men are compared slot by slot, so two alike men on swapped squares count as a difference. The
// retraction test therefore also requires make_move and unmake to keep the order of the men.
bool same(const Position& a, const Position& b) {
    if (a.n != b.n || a.side != b.side) return false;
    for (int i = 0; i < a.n; i++)
        if (a.piece[i] != b.piece[i] || a.square[i] != b.square[i]) return false;
    return true;
}

// Every quiet move's result lists the position among its retractions, and
// every legal position a retraction leads to has the matching move.
TEST(Solver, RetractionsMirrorMoves) {
    std::mt19937 rng(3);
    for (const TableShape& s : catalogue()) {
        for (int i = 0; i < 300; i++) {
            Position p = random_legal(rng, s);
            Move moves[MAX_MOVES];
            int n = generate_moves(p, moves);
            for (int m = 0; m < n; m++) {
                if (moves[m].captured >= 0 || moves[m].promotion) continue;
                Position c = make_move(p, moves[m]);
                Retraction r[MAX_MOVES];
                int nr = generate_retractions(c, r);
                bool found = false;
                // Rebuilding p is not enough: the retraction must also agree on whether the move
                // was a double pawn step.
                for (int k = 0; k < nr; k++)
                    found = found || (same(unmake(c, r[k]), p) && r[k].double_push == moves[m].double_push);
                ASSERT_TRUE(found) << s.name << " move " << m << " of case " << i;
            }
            Retraction r[MAX_MOVES];
            int nr = generate_retractions(p, r);
            for (int k = 0; k < nr; k++) {
                Position q = unmake(p, r[k]);
                // A move taken back can leave an illegal position, which no real move could have
                // started from, so it needs no match.
                if (!is_legal(q)) continue;
                int nq = generate_moves(q, moves);
                bool found = false;
                for (int m = 0; m < nq; m++) found = found || same(make_move(q, moves[m]), p);
                ASSERT_TRUE(found) << s.name << " retraction " << k << " of case " << i;
            }
        }
    }
}

TEST(Solver, NumberingRespectsSymmetries) {
    const Geometry& g = geometry();
    std::mt19937 rng(5);
    for (const TableShape& s : catalogue()) {
        Indexer ix(s);
        for (int i = 0; i < 2000; i++) {
            Position p = random_legal(rng, s);
            uint32_t k = ix.encode(p.square);
            ASSERT_LT(k, ix.size()) << s.name;
            // Pawns have a direction, so only the left-right mirror keeps their play the same.
            // With pawns the test counts on the first two symmetries being the ones that do so.
            for (int sym = 0; sym < (s.pawns ? 2 : N_SYMMETRIES); sym++) {
                uint8_t t[MAX_MEN];
                for (int m = 0; m < s.n; m++) t[m] = g.symmetry[sym][p.square[m]];
                // Alike men must get one number in either order; odd cases swap them, even cases
                // leave them.
                if (s.n == 4 && s.piece[2] == s.piece[3] && i % 2) std::swap(t[2], t[3]);
                ASSERT_EQ(ix.encode(t), k) << s.name << " symmetry " << sym;
            }
            uint8_t back[MAX_MEN];
            // Several placements share a number, so decode may return other squares than p's; only
            // encoding them again must give k.
            ix.decode(k, back);
            ASSERT_EQ(ix.encode(back), k) << s.name;
        }
    }
}

// The shipped files, as lookups for the tables a solved table leads to.
struct Files {
    std::vector<TableMap> maps;
    std::vector<Indexer> indexers;
    bool ok = true;
    Files() {
        for (const TableShape& s : catalogue()) {
            indexers.emplace_back(s);
            // The slot is added before mapping, so maps and indexers stay lined up with the table
            // ids even when a file fails.
            maps.emplace_back();
            std::string error;
            if (!map_file(std::string(EGBB_TABLES) + "/" + file_name(s), s, &maps.back(), &error)) {
                ADD_FAILURE() << error;
                ok = false;
            }
        }
    }
    uint8_t operator()(const Position& c) const {
        if (c.n == 2) return V_DRAW;
        Position o;
        // orient chooses the table and fills o; the side and squares must then come from o, not c.
        int id = orient(c, o);
        return maps[id].side[o.side].get(indexers[id].encode(o.square));
    }
};

TEST(Solver, SolvingAgainGivesTheBuiltFiles) {
    static const Files files;
    ASSERT_TRUE(files.ok);
    // a 3-man table from nothing, alike men, and en passant with promotions
    for (const char* name : {"KPK", "KNNK", "KPKP"}) {
        const TableShape* shape = find_shape(name);
        ASSERT_NE(shape, nullptr);
        Solution sol = solve(*shape, [&](const Position& c) { return files(c); });
        const TableMap& m = files.maps[shape->id];
        for (int side = 0; side < 2; side++) {
            const std::vector<uint8_t>& v = sol.value[side];
            // Entries solved as V_NONE hold no position, so the file's value there is not
            // compared.
            size_t wrong = 0;
            for (uint32_t i = 0; i < v.size(); i++)
                if (v[i] != V_NONE && m.side[side].get(i) != v[i]) wrong++;
            EXPECT_EQ(wrong, 0u) << name << " side " << side;
        }
    }
}

}  // namespace
}  // namespace egbb
