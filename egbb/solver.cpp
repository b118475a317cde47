/*
 * Solves one table backwards from its mates and from the moves that leave it, for both sides to
 * move. init gives each legal position a provisional V_DRAW, counts its distinct quiet children
 * and keeps its best capture or promotion from the smaller tables. run then settles positions in
 * rising depth, and propagate and update carry each settled value to the predecessors. That order
 * yields the shortest win and the longest loss, and what is never reached stays a draw. init must
 * finish for both sides first, because propagate changes the other side's counters.
 */
#include "egbb/solver.h"

#include <algorithm>
#include <cassert>

#include "egbb/indexer.h"

namespace egbb {

namespace {

// Marks a child reached by a double step that the opponent may take en
// passant: a state of its own, apart from the same men without the right.
constexpr uint32_t EP_BIT = 0x80000000u;

uint8_t better(uint8_t a, uint8_t b) {
    if (a == V_NONE) return b;
    if (b == V_NONE) return a;
    return v_rank(a) >= v_rank(b) ? a : b;
}

struct Node {
    uint32_t index;
    uint8_t side;
    uint8_t ep;
    uint8_t preset;  // value already written when it was queued
};

class Solver {
public:
    Solver(const TableShape& shape, const Lookup& smaller) : shape_(shape), ix_(shape), smaller_(smaller) {
        size_ = ix_.size();
        int states = shape.en_passant ? 2 : 1;
        for (int e = 0; e < states; e++)
            for (int s = 0; s < 2; s++) {
                val_[e][s].assign(size_, V_NONE);
                cnt_[e][s].assign(size_, 0);
                conv_[e][s].assign(size_, V_NONE);
            }
        // A position settled at MAX_DEPTH can still queue predecessors one level deeper, hence
        // index MAX_DEPTH + 1.
        bucket_.resize(MAX_DEPTH + 2);
    }

    Solution run() {
        for (int s = 0; s < 2; s++) init(s);
        // top_ grows while the loop runs, and empty levels are passed over: a conversion may wait
        // at a depth that no quiet line has reached.
        for (int n = 0; n <= top_ && n <= MAX_DEPTH; n++) {
            std::vector<Node> level;
            level.swap(bucket_[n]);
            for (const Node& node : level) {
                uint8_t& v = val_[node.ep][node.side][node.index];
                if (!node.preset) {
                    // A stale entry: a conversion win queued for level 7 is dropped here if a
                    // quiet move already gave the position a win in 3.
                    if (v != V_DRAW) continue;
                    v = v_plies(n);
                }
                propagate(node, n);
            }
        }
        assert(top_ <= MAX_DEPTH);
        Solution out;
        for (int s = 0; s < 2; s++) {
            for (uint8_t v : val_[0][s]) {
                if (v == V_NONE) continue;
                if (v_win(v)) out.wins[s]++;
                else if (v_loss(v)) out.losses[s]++;
                else out.draws[s]++;
                if (v_decided(v)) out.longest[s] = std::max(out.longest[s], v_depth(v));
            }
            out.value[s] = std::move(val_[0][s]);
        }
        return out;
    }

private:
    Position position(int side, uint32_t index) const {
        Position p;
        p.n = shape_.n;
        p.side = side;
        for (int i = 0; i < p.n; i++) p.piece[i] = shape_.piece[i];
        ix_.decode(index, p.square);
        return p;
    }

    void push(const Node& node, int level) {
        bucket_[level].push_back(node);
        top_ = std::max(top_, level);
    }

    // A winning conversion is queued at its own depth at once, since any shorter quiet win gets
    // there first. A losing one counts only when no quiet move is left to try; otherwise update
    // queues it later.
    void schedule(uint32_t index, int side, int ep) {
        uint8_t c = conv_[ep][side][index];
        if (v_win(c)) push({index, uint8_t(side), uint8_t(ep), 0}, v_depth(c));
        else if (cnt_[ep][side][index] == 0 && v_loss(c)) push({index, uint8_t(side), uint8_t(ep), 0}, v_depth(c));
    }

    void init(int side) {
        Move moves[MAX_MOVES];
        Position children[MAX_MOVES];
        uint32_t kids[MAX_MOVES];
        for (uint32_t i = 0; i < size_; i++) {
            Position p = position(side, i);
            // Several indices may decode to equivalent placements. Only the one that encode
            // returns is solved; the others keep V_NONE.
            if (!is_legal(p) || ix_.encode(p.square) != i) continue;
            int n = generate_moves(p, moves, children);
            uint8_t conv = V_NONE;
            int nk = 0;
            for (int m = 0; m < n; m++) {
                const Position& c = children[m];
                if (moves[m].captured >= 0 || moves[m].promotion) {
                    conv = better(conv, v_back(smaller_(c)));
                    continue;
                }
                uint32_t k = ix_.encode(c.square);
                Move ep;
                if (shape_.en_passant && moves[m].double_push && en_passant_capture(c, &ep)) k |= EP_BIT;
                kids[nk++] = k;
            }
            // Two moves can lead to the same index by symmetry. propagate also visits a
            // predecessor once per child, so counting such a child twice would keep the counter
            // from ever reaching zero.
            std::sort(kids, kids + nk);
            nk = int(std::unique(kids, kids + nk) - kids);
            val_[0][side][i] = V_DRAW;
            cnt_[0][side][i] = uint8_t(nk);
            if (n == 0) {
                if (king_attacked(p, side)) push({i, uint8_t(side), 0, 0}, 0);
                else conv = V_DRAW;  // stalemate
            }
            conv_[0][side][i] = conv;
            schedule(i, side, 0);
            Move ep;
            // Only positions where the capture is possible get this second state; has_variant
            // relies on V_NONE everywhere else.
            if (shape_.en_passant && en_passant_capture(p, &ep)) {
                val_[1][side][i] = V_DRAW;
                cnt_[1][side][i] = uint8_t(nk);
                conv_[1][side][i] = better(conv, v_back(smaller_(make_move(p, ep))));
                schedule(i, side, 1);
            }
        }
    }

    bool has_variant(int side, uint32_t index) const {
        return shape_.en_passant && val_[1][side][index] != V_NONE;
    }

    void propagate(const Node& node, int n) {
        Position c = position(node.side, node.index);
        Retraction r[MAX_MOVES];
        uint32_t preds[MAX_MOVES];
        int nr = generate_retractions(c, r), np = 0;
        // a double step into this position leads to its en-passant state instead
        bool skip_double = !node.ep && has_variant(node.side, node.index);
        for (int i = 0; i < nr; i++) {
            // An en-passant state can only have arisen from a double step. The plain state takes
            // the other retractions, and double steps too when it has no variant.
            if (node.ep ? !r[i].double_push : skip_double && r[i].double_push) continue;
            Position p = unmake(c, r[i]);
            // The side that is to move in the child cannot have been in check while its opponent
            // was to move.
            if (king_attacked(p, node.side)) continue;
            uint32_t k = ix_.encode(p.square);
            if (k != NO_INDEX) preds[np++] = k;
        }
        std::sort(preds, preds + np);
        np = int(std::unique(preds, preds + np) - preds);
        int side = node.side ^ 1;
        for (int i = 0; i < np; i++) {
            update(preds[i], side, 0, n);
            if (has_variant(side, preds[i])) update(preds[i], side, 1, n);
        }
    }

    // A child of this node was decided at depth n.
    void update(uint32_t index, int side, int ep, int n) {
        uint8_t& v = val_[ep][side][index];
        if (v != V_DRAW) return;
        // Even depths are losses for the child's mover, so one such child wins here in n + 1. Odd
        // depths are wins for the opponent, and only the last of them decides anything.
        if (n % 2 == 0) {
            v = v_plies(n + 1);
            push({index, uint8_t(side), uint8_t(ep), 1}, n + 1);
            return;
        }
        assert(cnt_[ep][side][index] > 0);
        if (--cnt_[ep][side][index] != 0) return;
        uint8_t c = conv_[ep][side][index];
        // All quiet moves now lose. With a last quiet child at n = 5 and a conversion losing in 8,
        // the node waits for level 8, as the loser takes the longer line. A drawing conversion
        // leaves the draw, and a winning one is already queued.
        if (c == V_NONE) push({index, uint8_t(side), uint8_t(ep), 0}, n + 1);
        else if (v_loss(c)) push({index, uint8_t(side), uint8_t(ep), 0}, std::max(n + 1, v_depth(c)));
    }

    const TableShape& shape_;
    Indexer ix_;
    const Lookup& smaller_;
    uint32_t size_ = 0;
    std::vector<uint8_t> val_[2][2], cnt_[2][2], conv_[2][2];  // [en passant][side]
    std::vector<std::vector<Node>> bucket_;
    int top_ = 0;
};

}  // namespace

Solution solve(const TableShape& shape, const Lookup& smaller) { return Solver(shape, smaller).run(); }

}  // namespace egbb
