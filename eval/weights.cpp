// Reading and writing the evaluation terms as text. A file is checked whole
// before any term changes, so a bad file leaves the engine as it was.
#include "eval/weights.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

#include "base/input_file.h"
#include "eval/eval.h"
#include "eval/terms.h"

namespace {

constexpr int ROW = 16;   // numbers a row when a table is written out

using VALUES = std::vector<std::vector<int>>;   // by term, in term_list() order

// Snapshots the terms in the nested shape that apply() expects. A pair takes two neighbouring
// numbers, mid then end, as term_get numbers them.
VALUES current_values() {
    VALUES v;
    for (const TERM& t : term_list()) {
        std::vector<int> one(size_t(t.values()));
        for (int i = 0; i < t.values(); i++) one[size_t(i)] = term_get(t, i);
        v.push_back(std::move(one));
    }
    return v;
}

// Taken before main runs: the terms are constant-initialised, so this sees
// the built-in values whatever runs later.
const VALUES builtin = current_values();

// Expects v in the shape and order of term_list(). The result of term_set goes unread, so values
// have to be within 16 bits beforehand; divisors are passed over because they cannot be written.
void apply(const VALUES& v) {
    const std::span<const TERM> list = term_list();
    for (size_t k = 0; k < list.size(); k++)
        if (list[k].writable())
            for (int i = 0; i < list[k].values(); i++) term_set(list[k], i, v[k][size_t(i)]);
}

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// The whole token has to be a decimal number: "12x" fails on the leftover text. errno is cleared
// first because strtol sets it on overflow but never resets it.
bool to_int(const char* text, long& v) {
    char* end;
    errno = 0;
    v = std::strtol(text, &end, 10);
    return end != text && !*end && errno == 0;
}

std::string at(const char* where, int line) { return std::string(where) + ":" + std::to_string(line) + ": "; }

}  // namespace

// Works line by line with a little state carried over, since a table's numbers may continue on the
// rows below its name. Faults are collected rather than ending the read, so one pass reports the
// bad lines together.
std::vector<std::string> weights_parse(const std::string& text, const char* where) {
    const std::span<const TERM> list = term_list();
    // Starting from the built-in values, not the current ones, makes a term the text omits go back
    // to its default.
    VALUES staged = builtin;
    std::vector<bool> seen(list.size(), false);
    std::vector<std::string> errors;

    // the term being read: its index, the values it has, where it started
    int term = -1, count = 0, start_line = 0;
    bool skip = false;   // rows of a refused term are not judged again
    // Too few or too many values show only once a term is over, so this runs at the next name and
    // again after the last line.
    auto finish = [&]() {
        if (term >= 0 && !skip) {
            const TERM& t = list[size_t(term)];
            if (count != t.values())
                errors.push_back(at(where, start_line) + (count < t.values() ? "missing values: " : "too many values: ") +
                                 t.name + " has " + std::to_string(count) + " of " + std::to_string(t.values()));
        }
        term = -1;
        skip = false;
    };

    size_t pos = 0;
    for (int line_no = 1; pos < text.size(); line_no++) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        // A comment may follow a number directly: "12#x" still reads as 12.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::vector<char*> tokens;
        char* save = nullptr;
        // strtok_r cuts up line in place and the tokens point into it, so they last only for this
        // pass of the loop.
        for (char* t = strtok_r(line.data(), " \t\r", &save); t; t = strtok_r(nullptr, " \t\r", &save))
            tokens.push_back(t);
        if (tokens.empty()) continue;

        size_t first = 0;
        if (is_name_start(tokens[0][0])) {
            // Has to come before start_line and count are overwritten, as it judges the previous
            // term by them.
            finish();
            first = 1;
            start_line = line_no;
            count = 0;
            const TERM* t = find_term(tokens[0]);
            if (!t) {
                errors.push_back(at(where, line_no) + "unknown term " + tokens[0]);
                // Any index that isn't negative would do: it keeps the rows below from being
                // reported as numbers without a name, and skip keeps the index from being used.
                term = 0;
                skip = true;
                continue;
            }
            term = int(t - list.data());
            if (seen[size_t(term)]) {
                errors.push_back(at(where, line_no) + tokens[0] + " given twice");
                skip = true;
                continue;
            }
            seen[size_t(term)] = true;
        } else if (term < 0) {
            errors.push_back(at(where, line_no) + "numbers without a term name");
            continue;
        }
        if (skip) continue;

        const TERM& t = list[size_t(term)];
        for (size_t k = first; k < tokens.size(); k++) {
            long v;
            if (!to_int(tokens[k], v)) {
                errors.push_back(at(where, line_no) + "malformed: " + tokens[k] + " is no number");
                skip = true;
                break;
            }
            // The same limits as term_set, so a staged value is not refused later, halfway through
            // apply().
            if (v < -32768 || v > 32767) {
                errors.push_back(at(where, line_no) + t.name + ": " + tokens[k] + " is out of range");
                skip = true;
                break;
            }
            // a divisor is built into the code: a file may only repeat it
            if (!t.writable() && count < t.values() && v != term_get(t, count)) {
                errors.push_back(at(where, line_no) + t.name + " is fixed at " + std::to_string(term_get(t, count)));
                skip = true;
                break;
            }
            // Surplus numbers are counted but not stored: three numbers for a single pair give
            // "has 3 of 2" without writing past the end.
            if (count < t.values()) staged[size_t(term)][size_t(count)] = int(v);
            count++;
        }
    }
    finish();
    if (errors.empty()) apply(staged);
    return errors;
}

// every term on its own line with room for comments: far beyond any real file
constexpr long long MAX_WEIGHTS_BYTES = 4 << 20;

std::vector<std::string> weights_load(const char* file, const char* label) {
    if (!label) label = file;
    std::string why;
    FILE* f = open_input_file(file, "r", MAX_WEIGHTS_BYTES, why);
    // A missing file gets its own wording; other reasons are phrased by input_file_problem.
    if (!f) return {why == "is missing" ? std::string("cannot read ") + label : input_file_problem(label, why)};
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return weights_parse(text, label);
}

void weights_reset() { apply(builtin); }

// Up to ROW numbers stay on the name's line, longer tables go in rows below it. KNIGHT_MOBILITY, 9
// pairs, has 18 numbers: a row of 16 and a row of 2.
void weights_write(FILE* out) {
    for (const TERM& t : term_list()) {
        const int n = t.values();
        std::fputs(t.name, out);
        if (n > ROW) std::fputc('\n', out);
        for (int i = 0; i < n; i++) {
            const bool row_start = n > ROW && i % ROW == 0;
            std::fprintf(out, row_start ? "%5d" : " %4d", term_get(t, i));
            if (n > ROW && i % ROW == ROW - 1) std::fputc('\n', out);
        }
        // Closes a short line or a part-filled last row; a table of 64 has already had its newline
        // from the loop.
        if (n <= ROW || n % ROW) std::fputc('\n', out);
    }
}

bool weights_save(const char* file) {
    FILE* f = std::fopen(file, "w");
    if (!f) return false;
    std::fprintf(f, "# Korvane evaluation weights: NAME value, NAME mid end, or a table's numbers\n");
    weights_write(f);
    // Buffered text may reach the disk only here, so a full disk can first show up as a failing
    // fclose.
    return std::fclose(f) == 0;
}

void weights_changed(POSITION& s) {
    // Must come first: the sums below are added up from the rebuilt table.
    pre_calculate();
    s.pcsq_score[white].zero();
    s.pcsq_score[black].zero();
    for (int sq = 0; sq < 128; sq++) {
        if (!on_board(sq) || !s.board[sq]) continue;
        const int p = s.board[sq];
        // The table keeps end-game values in the off-board half of the 0x88 layout, 8 past the
        // square: square 52 has its middle-game value at 52 and its end-game value at 60.
        s.pcsq_score[PCOLOR(p)].add(pcsq[p][sq], pcsq[p][sq + 8]);
    }
}
