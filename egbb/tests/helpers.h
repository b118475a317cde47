// Shared by the bitbase tests: the library opened as the engine opens it,
// and positions read from FEN.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

#include "egbb/tools/probe_api.h"

namespace egbb {

// The library with the built tables loaded, or null (with a test failure)
// when it cannot be opened.
inline const ProbeApi* loaded_api() {
    static ProbeApi api;
    static bool ok = [] {
        if (!api.open(EGBB_LIBRARY)) return false;
        return api.load(EGBB_TABLES, 4, 1) > 0;
    }();
    if (!ok) ADD_FAILURE() << "cannot load " << EGBB_LIBRARY << " with tables from " << EGBB_TABLES << ": " << api.error;
    return ok ? &api : nullptr;
}

struct Fen {
    int side = WHITE;
    int king[2] = {-1, -1};
    int men = 0;  // besides the kings
    int piece[3] = {0, 0, 0};
    int square[3] = {0, 0, 0};
    int ep_square = -1;
    bool ok = false;

    Position position() const {  // at most two men
        Position p;
        p.side = side;
        p.square[0] = uint8_t(king[0]);
        p.square[1] = uint8_t(king[1]);
        for (int i = 0; i < men && i < 2; i++) {
            p.piece[2 + i] = uint8_t(piece[i]);
            p.square[2 + i] = uint8_t(square[i]);
        }
        p.n = 2 + (men < 2 ? men : 2);
        return p;
    }
    int probe(const ProbeApi& api) const {
        return api.probe(side, king[0], king[1], piece[0], square[0], piece[1], square[1], piece[2], square[2]);
    }
};

// Board, side and en-passant fields of a FEN with kings and at most three
// other men.
inline Fen parse_fen(const std::string& text) {
    static const char letters[] = "KQRBNPkqrbnp";
    Fen f;
    std::istringstream in(text);
    std::string board, side, castling, ep;
    in >> board >> side >> castling >> ep;
    int rank = 7, file = 0;
    for (char c : board) {
        if (c == '/') {
            rank--;
            file = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            file += c - '0';
        } else {
            const char* at = std::strchr(letters, c);
            if (!at || file > 7 || rank < 0) return f;
            int piece = int(at - letters) + 1;
            int sq = make_square(file++, rank);
            if (piece == WKING || piece == BKING) {
                f.king[piece == WKING ? 0 : 1] = sq;
            } else {
                if (f.men == 3) return f;
                f.piece[f.men] = piece;
                f.square[f.men++] = sq;
            }
        }
    }
    f.side = side == "b" ? BLACK : WHITE;
    if (ep.size() == 2) f.ep_square = make_square(ep[0] - 'a', ep[1] - '1');
    f.ok = f.king[0] >= 0 && f.king[1] >= 0;
    return f;
}

}  // namespace egbb
