// The "merge" command: two books streamed into a third, the game counts added
// and the learn values weighted per input.
#include <cstdlib>
#include <cstring>

#include "book/book_file.h"
#include "book/build.h"
#include "base/input_file.h"
#include "base/output.h"

namespace {
const char DEFAULT_BOOK1[] = "book1.dat";
const char DEFAULT_BOOK2[] = "book2.dat";
const char DEFAULT_BOOK[] = "book.dat";

// The product is cut down to a whole number, not rounded: learn 25 at weight 0.5 is 12.5 and gives
// 12, while 300 at weight 300 is 90000 and gives 65535.
u16 weigh(u16 learn, double w) {
    const double x = learn * w;
    // a negative or not-a-number weight gives 0, not a wrapped 16-bit value
    if (!(x > 0)) return 0;
    return x >= BOOK_FIELD_MAX ? u16(BOOK_FIELD_MAX) : u16(x);
}

// One input's section, read record by record.
struct SOURCE {
    SOURCE(FILE* f, double w, int count) : file(f), weight(w), left(count) {}
    FILE* file;
    double weight;
    int left;
    bool has = false;
    // Set when the header count promises another record but the read fails. To the merge loop this
    // looks like the end of the section, so merge_books must check the flag before it keeps the
    // output.
    bool broken = false;
    BOOK_E current;
    void next() {
        has = left > 0 && read_next_entry(&current, file);
        if (left > 0 && !has) broken = true;
        if (has) {
            left--;
            current.learn = weigh(current.learn, weight);
        }
    }
};

// Two-way merge that relies on both sections being in ascending key order; the output then has the
// same order. After a stop or a failed write it returns early with a partial section, which the
// caller must discard.
void merge_section(SOURCE& a, SOURCE& b, FILE* out, int& written, bool& write_ok, const std::atomic<int>* stop) {
    written = 0;
    a.next();
    b.next();
    while ((a.has || b.has) && write_ok && !(stop && stop->load(std::memory_order_relaxed))) {
        BOOK_E e;
        if (a.has && (!b.has || a.current.key < b.current.key)) {
            // The record is copied first because next() overwrites current.
            e = a.current;
            a.next();
        } else if (!a.has || b.current.key < a.current.key) {
            e = b.current;
            b.next();
        } else {
            // Both inputs hold this key, so one record is written and both advance. The learn
            // values were already weighted in next(): 100 at weight 0.5 plus 100 at weight 0.25
            // gives 50 + 25 = 75.
            e = a.current;
            e.wins = sat16(i64(a.current.wins) + b.current.wins);
            e.losses = sat16(i64(a.current.losses) + b.current.losses);
            e.draws = sat16(i64(a.current.draws) + b.current.draws);
            e.learn = sat16(i64(a.current.learn) + b.current.learn);
            a.next();
            b.next();
        }
        write_ok = write_entry(e, out);
        written++;
    }
}
}  // namespace

void merge_books(const char* book1, const char* book2, const char* book, double w1, double w2,
                 const std::atomic<int>* stop) {
    std::string why1, why2;
    FILE* in1 = open_input_file(book1, "rb", BOOK_MAX_BYTES, why1);
    // The second book is opened only if the first one was, so the error below names the first
    // input that failed.
    FILE* in2 = in1 ? open_input_file(book2, "rb", BOOK_MAX_BYTES, why2) : nullptr;
    auto close_inputs = [&] {
        if (in1) fclose(in1);
        if (in2) fclose(in2);
    };
    if (!in1 || !in2) {
        const char* name = !in1 ? book1 : book2;
        const std::string& why = !in1 ? why1 : why2;
        if (why == "is missing") print("Error (cannot open book file): %s\n", name);
        else print("Error (book file refused): %s\n", input_file_problem(name, why).c_str());
        close_inputs();
        return;
    }
    int w[2], b[2];
    const char* names[2] = {book1, book2};
    FILE* files[2] = {in1, in2};
    for (int i = 0; i < 2; i++)
        if (!read_header(files[i], w[i], b[i])) {
            print("Error (book file does not fit its header): %s\n", names[i]);
            close_inputs();
            return;
        }

    BOOK_WRITER out;
    if (!out.open(book)) {
        close_inputs();
        return;
    }
    print("Merging...\n");
    // Holds the header's place, as the final counts are known only after merging: sections of 3
    // and 4 records with 2 shared keys give 5.
    bool write_ok = write_header(0, 0, out.file());
    int written[2] = {0, 0};
    // the sections follow each other in both inputs, so each is read straight on
    SOURCE white_a{in1, w1, w[0]}, white_b{in2, w2, w[1]};
    merge_section(white_a, white_b, out.file(), written[white], write_ok, stop);
    // Black's first record is reached only once the white section has been read to its full count,
    // so these merges cannot change places.
    SOURCE black_a{in1, w1, b[0]}, black_b{in2, w2, b[1]};
    merge_section(black_a, black_b, out.file(), written[black], write_ok, stop);
    // Both inputs are closed before commit replaces the target, which may be one of them.
    close_inputs();
    if (stop && stop->load()) {
        out.abort();
        return;
    }

    const bool broken1 = white_a.broken || black_a.broken, broken2 = white_b.broken || black_b.broken;
    if (broken1 || broken2) {
        out.abort();
        print("Error (cannot read book file): %s\n", broken1 ? book1 : book2);
        return;
    }
    // Back to the start to put the real counts over the zero ones.
    if (write_ok) write_ok = fseeko(out.file(), 0, SEEK_SET) == 0 &&
                             write_header(written[white], written[black], out.file());
    if (!write_ok) {
        out.abort();
        print("Error (cannot write book file): %s\n", book);
        return;
    }
    if (!out.commit()) return;
    print("%d %d positions from %s\n", w[0], b[0], book1);
    print("%d %d positions from %s\n", w[1], b[1], book2);
    print("%d %d positions  to  %s\n", written[white], written[black], book);
    print("Finished\n");
}

void cmd_merge(char** arguments, const std::atomic<int>* stop) {
    const char* names[3] = {DEFAULT_BOOK1, DEFAULT_BOOK2, DEFAULT_BOOK};
    // A weight left out stays 0, which turns that input's learn values into 0; its game counts are
    // still added in full.
    double weights[2] = {0, 0};
    int n = 0;
    for (char** a = arguments; *a; a++, n++) {
        if (n < 3) names[n] = *a;
        else if (n < 5) weights[n - 3] = atof(*a);
    }
    merge_books(names[0], names[1], names[2], weights[0], weights[1], stop);
}
