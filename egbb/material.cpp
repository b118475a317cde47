/*
 * Lists the tables and maps any material of one or two extra men to its table. Catalogue walks all
 * sets of men, gives a set and its colour-swapped twin one shape, and records under each set's key
 * the table id and whether colours must be swapped. orient uses those two lookups to bring a
 * position into table form. dependencies removes or promotes men of a shape and lets orient name
 * the tables reached.
 */
#include "egbb/material.h"

#include <algorithm>

namespace egbb {

namespace {

const char LETTERS[] = "_KQRBNP";

// Lower piece codes are the stronger men; a side is stronger with more men,
// then with the stronger men.
bool black_stronger(const uint8_t* men, int count) {
    // Types start at 1, so 0 marks an unused slot.
    int w[2] = {0, 0}, b[2] = {0, 0}, nw = 0, nb = 0;
    for (int i = 0; i < count; i++) {
        if (colour_of(men[i]) == WHITE) w[nw++] = type_of(men[i]);
        else b[nb++] = type_of(men[i]);
    }
    if (nw != nb) return nb > nw;
    if (nw == 2 && w[0] > w[1]) std::swap(w[0], w[1]);
    if (nb == 2 && b[0] > b[1]) std::swap(b[0], b[1]);
    // The strongest men are compared first. For KRKQ the black queen (2) is below the white rook
    // (3), so the result is true and the table becomes KQKR. Equal material such as KRKR is never
    // swapped.
    for (int i = 0; i < nw; i++)
        if (w[i] != b[i]) return b[i] < w[i];
    return false;
}

int key_of(const uint8_t* men, int count) {
    uint8_t s[2] = {0, 0};
    for (int i = 0; i < count; i++) s[i] = men[i];
    if (count == 2 && s[0] > s[1]) std::swap(s[0], s[1]);
    // Codes go up to 12, so base 13 keeps keys apart, and sorting makes them independent of order.
    // A white queen and black rook give 2 * 13 + 9 = 35; a lone white queen gives 26.
    return s[0] * 13 + s[1];
}

struct Catalogue {
    std::vector<TableShape> shapes;
    int by_key[13 * 13];
    bool flip_by_key[13 * 13];

    Catalogue() {
        std::fill(by_key, by_key + 13 * 13, -1);
        std::fill(flip_by_key, flip_by_key + 13 * 13, false);
        const uint8_t codes[10] = {WQUEEN, WROOK, WBISHOP, WKNIGHT, WPAWN, BQUEEN, BROOK, BBISHOP, BKNIGHT, BPAWN};
        std::vector<std::vector<uint8_t>> sets;
        for (int a = 0; a < 10; a++) sets.push_back({codes[a]});
        // Starting at a lists each unordered pair once, two alike men included: 10 single men and
        // 55 pairs.
        for (int a = 0; a < 10; a++)
            for (int b = a; b < 10; b++) sets.push_back({codes[a], codes[b]});
        for (auto& men : sets) {
            int count = int(men.size());
            bool flip = black_stronger(men.data(), count);
            std::vector<uint8_t> canon = men;
            if (flip)
                for (auto& p : canon) p = uint8_t(flip_colour(p));
            // White codes are below black ones, so sorting puts White's men first, as the name and
            // piece order expect.
            std::sort(canon.begin(), canon.end());
            int key = key_of(canon.data(), count);
            // The twin that comes second finds the key taken and only adds its own entry below.
            if (by_key[key] < 0) {
                TableShape s;
                s.id = int(shapes.size());
                s.n = 2 + count;
                std::string white = "K", black = "K";
                bool wp = false, bp = false;
                for (int i = 0; i < count; i++) {
                    s.piece[2 + i] = canon[i];
                    (colour_of(canon[i]) == WHITE ? white : black) += LETTERS[type_of(canon[i])];
                    if (canon[i] == WPAWN) wp = true;
                    if (canon[i] == BPAWN) bp = true;
                }
                s.name = white + black;
                s.pawns = wp || bp;
                s.en_passant = wp && bp;
                by_key[key] = s.id;
                shapes.push_back(s);
            }
            int own = key_of(men.data(), count);
            // A white rook and black queen have own key 3 * 13 + 8 = 47; it points to the table
            // under 35 and is marked as flipped.
            by_key[own] = by_key[key];
            flip_by_key[own] = flip;
        }
    }
};

const Catalogue& cat() {
    static const Catalogue c;
    return c;
}

}  // namespace

const std::vector<TableShape>& catalogue() { return cat().shapes; }

const TableShape* find_shape(const std::string& name) {
    for (auto& s : catalogue())
        if (s.name == name) return &s;
    return nullptr;
}

int orient(const Position& in, Position& out) {
    int count = in.n - 2;
    if (count < 1 || count > 2) return -1;
    // Kings are refused here as extra men, and the range check keeps the key inside the 13 * 13
    // arrays.
    for (int i = 2; i < in.n; i++)
        if (in.piece[i] < WQUEEN || in.piece[i] > BPAWN || in.piece[i] == BKING) return -1;
    const Catalogue& c = cat();
    int key = key_of(in.piece + 2, count);
    int id = c.by_key[key];
    if (id < 0) return -1;
    out = in;
    if (c.flip_by_key[key]) {
        out.side ^= 1;
        // Swapping colours must also mirror the ranks, so that pawns still move forward: a white
        // pawn on e2 (12) becomes a black one on e7 (12 ^ 56 = 52). The kings trade slots because
        // slot 0 is White's.
        out.square[0] = uint8_t(in.square[1] ^ 56);
        out.square[1] = uint8_t(in.square[0] ^ 56);
        for (int i = 2; i < in.n; i++) {
            out.piece[i] = uint8_t(flip_colour(in.piece[i]));
            out.square[i] = uint8_t(in.square[i] ^ 56);
        }
    }
    // Alike men are ordered by square, so the order in which a caller names them makes no
    // difference.
    if (count == 2 && (out.piece[3] < out.piece[2] || (out.piece[3] == out.piece[2] && out.square[3] < out.square[2]))) {
        std::swap(out.piece[2], out.piece[3]);
        std::swap(out.square[2], out.square[3]);
    }
    return id;
}

std::vector<int> dependencies(const TableShape& shape) {
    std::vector<int> deps;
    auto add = [&](Position p) {
        Position o;
        int id = orient(p, o);
        // Only the material matters here, so the squares stay at their defaults. Bare kings give
        // -1 and add nothing, and a table reached in several ways is listed once.
        if (id >= 0 && std::find(deps.begin(), deps.end(), id) == deps.end()) deps.push_back(id);
    };
    for (int v = 2; v < shape.n; v++) {
        Position p;
        p.n = shape.n;
        for (int i = 0; i < shape.n; i++) p.piece[i] = shape.piece[i];
        Position q = p;
        // Man v is captured: later men move down to keep the list without gaps.
        for (int i = v; i + 1 < q.n; i++) q.piece[i] = q.piece[i + 1];
        q.n--;
        add(q);
        if (type_of(shape.piece[v]) == PAWN)
            for (int t = QUEEN; t <= KNIGHT; t++) {
                Position r = p;
                r.piece[v] = uint8_t(make_piece(colour_of(shape.piece[v]), t));
                add(r);
                // a capture and a promotion in one move
                for (int w = 2; w < shape.n; w++) {
                    // A promoting pawn can only take an enemy man: from KPKR this leads to KQK,
                    // KRK, KBK and KNK.
                    if (w == v || colour_of(shape.piece[w]) == colour_of(shape.piece[v])) continue;
                    Position s = r;
                    for (int i = w; i + 1 < s.n; i++) s.piece[i] = s.piece[i + 1];
                    s.n--;
                    add(s);
                }
            }
    }
    return deps;
}

}  // namespace egbb
