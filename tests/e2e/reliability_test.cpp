// Faults once found by fuzzing, one row each: what the engine is given, and
// the line it must answer with (and, for some, what must be left on disk).
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <random>

#include "driver_session.h"

using namespace e2e;

namespace {

// The bitbase rows only read from this folder: each damaged copy goes into the row's own scratch
// folder under egbb/, with links back here for the files left intact.
const std::string RUNTIME_EGBB = std::string(KORVANE_RUNTIME_DIR) + "/egbb";

std::string game(const std::string& moves, const std::string& result) {
    return "[Event \"t\"]\n[Result \"" + result + "\"]\n\n" + moves + " " + result + "\n\n";
}

// The real bitbase folder, every file linked except `name`, which gets `bytes`.
void bitbases_with(const TempDir& dir, const std::string& name, const std::string& bytes) {
    // The folder must not exist before in the scratch folder as a file, since links are placed in
    // it one by one.
    fs::create_directory(dir.path() / "egbb");
    // `name` is left out of the links on purpose. If it were linked too, the write below would
    // open the link and overwrite the real file in the runtime folder.
    for (auto& f : fs::directory_iterator(RUNTIME_EGBB))
        if (f.path().filename() != name) fs::create_symlink(f.path(), dir.path() / "egbb" / f.path().filename());
    // This creates an ordinary file, so the engine finds a complete folder with exactly one file
    // replaced. Empty `bytes` give a file of length zero, not a missing one.
    dir.write("egbb/" + name, bytes);
}

// The bytes of one runtime bitbase file, unchanged. A file that cannot be opened gives an empty
// string, not an error, so a row built on it would then test something else.
std::string runtime_file(const std::string& name) {
    // Binary mode, because these are tables and a library whose every byte counts for the length
    // and checksum rows.
    std::ifstream in(RUNTIME_EGBB + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// one comment line of `bytes` characters and its line end
std::string comment_of(size_t bytes) {
    // The extra character is for the line end, so the result is one byte longer than `bytes`.
    // comment_of(1 << 20) is 1048577 bytes, just one more than the 1048576 that korvane.ini may
    // have. With `bytes` at 0 the '#' would be overwritten by the line end.
    std::string text(bytes + 1, 'x');
    text.front() = '#';
    text.back() = '\n';
    return text;
}

// Gives the log rows a plain function to use as their setup. Their checks rely on the state it
// leaves: 1000 log files, log000.txt holding "old", and log417.txt being the oldest.
void old_logs(const TempDir& dir) { dir.fill_log_numbers(); }

// Four FEN fields with no move counters, and a line end, so that repeated() turns it into a file
// with one position to a line.
const std::string EPD_LINE = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -\n";

// Makes input long enough for a "?" or "ping" to arrive while the engine still works on it. The
// counts (20 searches, 200000 evaluations, 100000 games) set how long that is, so a much smaller
// one could let the command finish first.
std::string repeated(const std::string& text, int times) {
    std::string out;
    // Reserves the whole length once, since some rows ask for 100000 copies or more.
    out.reserve(text.size() * size_t(times));
    for (int i = 0; i < times; i++) out += text;
    return out;
}

// Rows are filled in by position, so a new field in the middle shifts every row. Only the last two
// have defaults, and a row that sets `status` must also give `after`.
struct Row {
    std::string name;
    std::string ini;                             // "<dir>": korvane.ini is a folder; "<none>": none; "<loop>": a link to itself
    // Runs before the engine starts; nullptr means that no files are needed.
    std::function<void(const TempDir&)> setup;   // files before start-up
    // Sent without waiting for answers in between. An empty list means that the expected line must
    // come from start-up alone.
    std::vector<std::string> input;
    std::string expected;                        // the whole line; '*' stands for any text
    // Looked at only after the engine has ended, so files it still had open are complete by then.
    // nullptr skips the check.
    std::function<bool(const TempDir&)> after = nullptr;   // what is on disk once the engine has quit
    // The row without a korvane.ini is the one that expects 1.
    int status = 0;                              // the exit status
};

// `expected` is the whole line; a '*' in it stands for any text
bool matches(const char* line, const char* expected) {
    // A star first tries to stand for nothing, then swallows one character of the line and tries
    // again. For "move *" and "move a7a8q" the star ends the pattern, so it swallows all five
    // characters before both strings run out together.
    if (*expected == '*') return matches(line, expected + 1) || (*line && matches(line + 1, expected));
    // The line must end where the pattern does: "pong 7" does not match "pong 77".
    if (!*expected) return !*line;
    // No separate test for the end of the line is needed: its closing NUL differs from any
    // character left in the pattern, so the recursion stops there.
    return *line == *expected && matches(line + 1, expected + 1);
}

#ifdef KORVANE_SYZYGY
const std::string SYZYGY = KORVANE_SYZYGY_DIR;

// Works as runtime_file() does, on the folder of Syzygy tables.
std::string syzygy_file(const std::string& name) {
    std::ifstream in(SYZYGY + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The repository's tables in tb/, every file linked except `name`, which gets `bytes`.
void syzygy_with(const TempDir& dir, const std::string& name, const std::string& bytes) {
    // The rows name this folder as "syzygy_path tb", relative to the engine's working folder, and
    // their expected refusals start with the same "tb/".
    fs::create_directory(dir.path() / "tb");
    // Takes only files whose extension starts with ".rtb" and passes over `name`, so that the
    // write below makes a new file and does not go through a link into the repository's own table.
    for (auto& f : fs::directory_iterator(SYZYGY))
        if (f.path().filename() != name && f.path().extension().string().rfind(".rtb", 0) == 0)
            fs::create_symlink(f.path(), dir.path() / "tb" / f.path().filename());
    dir.write("tb/" + name, bytes);
}

// `flips` random bits changed in [from, size - keep_tail)
std::string flipped_bits(std::string bytes, int flips, size_t from, size_t keep_tail, unsigned seed) {
    // The generator's sequence for a given seed is fixed by the C++ standard, so a row damages its
    // table in the same way on each run. The expected lines depend on that: another seed might not
    // make the library crash or answer wrongly.
    std::mt19937 rng(seed);
    // Needs from + keep_tail to be less than the file's size, or the remainder has no valid range.
    // With 64 and 16, a file of 1000 bytes is changed at offsets 64 to 983. The same bit may be
    // drawn twice and so be restored, which makes `flips` an upper bound.
    for (int i = 0; i < flips; i++) bytes[from + rng() % (bytes.size() - keep_tail - from)] ^= char(1 << (rng() % 8));
    return bytes;
}

// Replaces everything from `from` to the end, the tail included, and keeps the length. `bytes` is
// a copy, so the caller's table stays whole for the next row.
std::string randomised_from(std::string bytes, size_t from, unsigned seed) {
    std::mt19937 rng(seed);
    for (size_t i = from; i < bytes.size(); i++) bytes[i] = char(rng());
    return bytes;
}

// half the file, still 64 k + 16 bytes long, as a published table is
std::string cut_in_half(const std::string& bytes) { return bytes.substr(0, (bytes.size() / 2) / 64 * 64 + 16); }

// Gives two rows for each damage, one for the refusal line and one for a search afterwards, and a
// last row with the path set in korvane.ini.
std::vector<Row> syzygy_rows() {
    const std::string krk = syzygy_file("KRvK.rtbw"), kqkr = syzygy_file("KQvKR.rtbw"), krkp = syzygy_file("KRvKP.rtbw");
    struct DAMAGE {
        const char* name;
        std::string table, bytes, refusal;
        const char* fen;   // an ending of that material, searched afterwards
    };
    // Each position holds the pieces of the table that is damaged, so the search has a reason to
    // want that very table.
    const char* const KRK = "8/8/8/3k4/8/8/8/KR6 w - - 0 1";
    const char* const KQKR = "8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1";
    // The first three may change or lose the end of the file and expect the checksum refusal. The
    // last two keep the final 16 bytes (keep_tail 16), pass that test, and must be caught by
    // probing.
    const DAMAGE damages[] = {
        // the header intact, as in the file that once killed the engine
        {"100 bit flips", "KRvK.rtbw", flipped_bits(krk, 100, 64, 0, 1),
         "syzygy: tb/KRvK.rtbw does not end in the published checksum of KRvK.rtbw; skipped", KRK},
        {"randomised from byte 64", "KRvK.rtbw", randomised_from(krk, 64, 2),
         "syzygy: tb/KRvK.rtbw does not end in the published checksum of KRvK.rtbw; skipped", KRK},
        {"cut in half", "KQvKR.rtbw", cut_in_half(kqkr),
         "syzygy: tb/KQvKR.rtbw does not end in the published checksum of KQvKR.rtbw; skipped", KQKR},
        // the tail intact: only probing finds these
        {"100 bit flips behind a good tail", "KQvKR.rtbw", flipped_bits(kqkr, 100, 64, 16, 3),
         "syzygy: tb/KQvKR.rtbw made the probing library die (Segmentation fault); skipped", KQKR},
        {"100 bit flips giving wrong answers", "KRvKP.rtbw", flipped_bits(krkp, 100, 64, 16, 4),
         "syzygy: tb/KRvKP.rtbw * (position *); skipped", "8/8/8/3k4/8/3p4/8/KR6 w - - 0 1"},
    };
    std::vector<Row> out;
    for (const DAMAGE& d : damages) {
        // `d` is captured by value because the rows outlive the `damages` array; a reference would
        // dangle once this function returns. The names and positions it points to are string
        // literals and stay valid.
        auto setup = [d](const TempDir& dir) { syzygy_with(dir, d.table, d.bytes); };
        // Sets the path and nothing else, so the refusal must come from loading the tables, before
        // any search.
        out.push_back({"Syzygy table, " + std::string(d.name), "", setup, {"syzygy_path tb"}, d.refusal});
        // The same damage in a fresh folder: refusing the table is not enough, the engine must
        // still search that ending and send a move.
        out.push_back({"Syzygy table, " + std::string(d.name) + ": the ending is searched", "", setup,
                       {"syzygy_path tb", "setboard " + std::string(d.fen), "sd 8", "go"}, "move *"});
    }
    // The damage is the one that makes the probing library die (same table, same seed 3), now met
    // during start-up. An answer to "name x" shows that the engine survived it.
    out.push_back({"Syzygy table damaged, the path in korvane.ini", "syzygy_path tb\n",
                   [=](const TempDir& dir) { syzygy_with(dir, "KQvKR.rtbw", flipped_bits(kqkr, 100, 64, 16, 3)); },
                   {"name x"}, "Hello x!"});
    return out;
}
#endif

const std::string PGN_ONE_BAD = game("1. e4 e5", "1-0") + game("1. d4 d5 2. Ke3", "0-1") + game("1. c4 c5", "1-0");

// Most rows build their files in `setup`, but the damaged kqk.kbb images are prepared here once
// and copied into the lambdas that need them.
std::vector<Row> rows() {
    const std::string kqk = runtime_file("kqk.kbb");
    // Carries the lock's file descriptor from the `setup` to the `after` of one row. The lambdas
    // are stored as copies, and the rows are copied as well, so a plain int would not be shared
    // between them.
    auto held = std::make_shared<int>(-1);
    std::string flipped = kqk;
    // One changed bit leaves the length as it was, so only the checksum can tell, in contrast to
    // the truncated table, which is 9 bytes short.
    flipped[flipped.size() / 2] ^= 0x10;
    // Limits are tried one step over: "name " and 250 letters make 255 characters, 251 make 256,
    // and the weights file is 4 MiB plus one byte. The strings with a NUL need their explicit
    // length of 29 (11 + 8 + 10, without the last line end), as the constructor would otherwise
    // stop at the NUL.
    return {
        // undefined behaviour
        {"empty PGN, no records", "", [](const TempDir& d) { d.write("empty.pgn", ""); }, {"build empty.pgn x.dat 0"},
         "Error (no game read, book kept): x.dat",
         [](const TempDir& d) { return !d.exists("x.dat"); }},
        {"resign at INT_MIN", "", nullptr, {"resign -2147483648", "sd 1", "go"}, "move *"},
        {"increment beyond the clock", "", nullptr, {"level 0 0 2000000", "time 100000", "go"},
         "Error (bad value): level 2000000"},
        // the largest increment taken: doubled for the first search, it
        // would overflow an int
        {"largest increment", "", nullptr, {"level 0 0 1073741", "time 100000", "go"},
         "[st = 1073741824ms, mt = 499250ms , hply = 0 , moves_left 35]"},
        {"perft at INT_MIN", "", nullptr, {"perft -2147483648"}, "Error (bad value): perft -2147483648"},
        {"runeval on a pawn on the first rank", "", [](const TempDir& d) { d.write("p.epd", "k7/8/8/8/8/8/8/K5P1 w - -\n"); },
         {"runeval p.epd"}, "Error (illegal position): line 1"},
        // data loss
        {"all log numbers taken, log on", "log on\n", old_logs, {"name x"}, "Hello x!",
         [](const TempDir& d) {
             // The count stays at 1000, so no file was added or removed. log000.txt is untouched,
             // while log417.txt, the oldest, must begin with the note about its reuse.
             return d.logs().size() == 1000 && d.read("log/log000.txt") == "old" &&
                    d.read("log/log417.txt").rfind("Log file reused: all 1000 numbers were taken and log417.txt was the oldest\n", 0) == 0;
         }},
        {"all log numbers taken, log off", "log off\n", old_logs, {"name x"}, "Hello x!",
         [](const TempDir& d) { return d.logs().size() == 1000 && d.read("log/log417.txt") == "old"; }},
        {"all log numbers taken, quit in the ini", "quit\n", old_logs, {}, "Bye Bye",
         [](const TempDir& d) { return d.logs().size() == 1000 && d.read("log/log417.txt") == "old"; }},
        {"quit in the ini leaves no log", "quit\n", nullptr, {}, "Bye Bye", [](const TempDir& d) { return d.logs().empty(); }},
        {"no korvane.ini leaves no log", "<none>", nullptr, {}, "Korvane.ini not found! *",
         [](const TempDir& d) { return d.logs().empty(); }, 1},
        {"log turned on late", "", nullptr, {"name early", "log on", "name late", "log off", "name after"}, "Hello after!",
         [](const TempDir& d) {
             // The expected line is the answer to the last command, so all three names have been
             // handled by now. Only the one given between "log on" and "log off" may be in the
             // file.
             const std::string log = d.read("log/log000.txt");
             return d.logs().size() == 1 && log.find("Hello late!") != std::string::npos &&
                    log.find("Hello early!") == std::string::npos && log.find("Hello after!") == std::string::npos;
         }},
        {"build of nothing over a book", "", [](const TempDir& d) { d.write("book.dat", "keep me"); d.write("e.pgn", ""); },
         {"build e.pgn book.dat"}, "Error (no game read, book kept): book.dat",
         [](const TempDir& d) { return d.read("book.dat") == "keep me"; }},
        {"one unreadable move", "", [=](const TempDir& d) { d.write("g.pgn", PGN_ONE_BAD); }, {"build g.pgn b.dat"},
         "*Incorrect move Ke3 at game 2 line 9: game skipped"},
        {"one unreadable move, the rest builds", "", [=](const TempDir& d) { d.write("g.pgn", PGN_ONE_BAD); },
         {"build g.pgn b.dat"}, "2 games read, 1 skipped",
         [](const TempDir& d) { return d.read("b.dat").size() == 8 + 16 * 4; }},
        {"build leaves the position", "", [=](const TempDir& d) { d.write("g.pgn", PGN_ONE_BAD); },
         {"force", "e2e4", "build g.pgn b.dat", "d"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"merge leaves the position", "", [=](const TempDir& d) { d.write("g.pgn", PGN_ONE_BAD); },
         {"force", "d2d4", "build g.pgn b.dat", "merge b.dat b.dat m.dat 1 1", "d"},
         "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1"},
        {"temporary file of a killed build", "",
         [=](const TempDir& d) {
             // A complete input, so that the build can finish after clearing up; `after` checks
             // that b.dat exists as well as that the leftover is gone.
             d.write("g.pgn", PGN_ONE_BAD);
             // No process holds a lock on this file, which is what marks it as left over from a
             // build that was killed.
             d.write("b.dat.building.Ab12Cd", "half a book");
         },
         {"build g.pgn b.dat"}, "Removed the temporary file of an unfinished build: ./b.dat.building.Ab12Cd",
         [](const TempDir& d) { return !d.exists("b.dat.building.Ab12Cd") && d.exists("b.dat"); }},
        // a temporary file whose writer still runs is left alone: its lock
        // (here the test's own) says so
        {"temporary file of a running build", "",
         [=](const TempDir& d) {
             d.write("g.pgn", PGN_ONE_BAD);
             d.write("b.dat.building.Zz98Yy", "being written");
             *held = open((d.path() / "b.dat.building.Zz98Yy").c_str(), O_RDONLY | O_CLOEXEC);
             // The lock belongs to the open file and lasts until the descriptor is closed, so it
             // outlives this lambda and covers the engine's whole run. O_CLOEXEC keeps the
             // descriptor from passing to the engine's program.
             flock(*held, LOCK_EX);
         },
         {"build g.pgn b.dat"}, "Finished",
         [=](const TempDir& d) {
             // Closing releases the lock. It comes before the return so that the descriptor is
             // given back whatever the comparison says.
             close(*held);
             return d.read("b.dat.building.Zz98Yy") == "being written";
         }},
        // failures said aloud
        {"build of a missing file", "", nullptr, {"build missing.pgn"}, "Error (cannot open PGN file): missing.pgn"},
        {"bare build", "", nullptr, {"build"}, "Error (cannot open PGN file): book.pgn"},
        {"merge of missing files", "", nullptr, {"merge"}, "Error (cannot open book file): book1.dat"},
        {"empty table", "", [](const TempDir& d) { bitbases_with(d, "kqk.kbb", ""); }, {},
         "Error (bitbase table dropped): ./egbb/kqk.kbb: empty"},
        {"truncated table", "", [=](const TempDir& d) { bitbases_with(d, "kqk.kbb", kqk.substr(0, kqk.size() - 9)); },
         {}, "Error (bitbase table dropped): ./egbb/kqk.kbb: wrong length"},
        {"bit-flipped table", "", [=](const TempDir& d) { bitbases_with(d, "kqk.kbb", flipped); }, {},
         "Error (bitbase table dropped): ./egbb/kqk.kbb: checksum mismatch"},
        {"another table's file", "", [](const TempDir& d) { bitbases_with(d, "kqk.kbb", runtime_file("krk.kbb")); },
         {}, "Error (bitbase table dropped): ./egbb/kqk.kbb: holds another table"},
        {"library cut to 5000 bytes", "",
         [](const TempDir& d) { bitbases_with(d, "vantrix64.dll", runtime_file("vantrix64.dll").substr(0, 5000)); },
         {}, "Error (bitbase library refused, truncated *): ./egbb/vantrix64.dll"},
        {"library of garbage", "", [](const TempDir& d) { bitbases_with(d, "vantrix64.dll", std::string(300, 'x')); },
         {}, "Error (bitbase library refused, not a 64-bit ELF file): ./egbb/vantrix64.dll"},
        {"log folder that is a file", "", [](const TempDir& d) {
             // The scratch folder may already have a log folder, and its name must be free before
             // a plain file can take it. Opening ./log/log000.txt then fails with "not a
             // directory".
             fs::remove_all(d.path() / "log");
             d.write("log", "");
         },
         {"log on"}, "Error (cannot create log file, logging off): ./log/log000.txt: not a directory"},
        {"korvane.ini that is a folder", "<dir>", nullptr, {}, "Error (no settings read): korvane.ini is a folder"},
        // root reads any file, so a link to itself stands for one it may not read
        {"unreadable korvane.ini", "<loop>", nullptr, {},
         "Error (no settings read): cannot read korvane.ini: too many levels of symbolic links"},
        {"korvane.ini too large", comment_of(1 << 20), nullptr, {},
         "Error (no settings read): korvane.ini is larger than 1048576 bytes"},
        {"book.dat that is a folder", "", [](const TempDir& d) { fs::create_directory(d.path() / "book.dat"); }, {},
         "Error (book off): book.dat is a folder"},
        // files that are no files
        {"weights from a device", "", nullptr, {"weights /dev/zero"}, "Error (weights refused): /dev/zero is a device"},
        {"weights from a FIFO", "", [](const TempDir& d) { mkfifo((d.path() / "w.fifo").c_str(), 0644); },
         {"weights w.fifo"}, "Error (weights refused): w.fifo is a FIFO"},
        {"weights from standard input", "", nullptr, {"weights /dev/stdin", "name After"}, "Hello After!"},
        {"weights file too large", "", [](const TempDir& d) { d.write("w.txt", std::string((4 << 20) + 1, '#')); },
         {"weights w.txt"}, "Error (weights refused): w.txt is larger than 4194304 bytes"},
        {"runsearch of a device", "", nullptr, {"runsearch /dev/zero"}, "Error (EPD file refused): /dev/zero is a device"},
        {"runeval of a device", "", nullptr, {"runeval /dev/urandom"}, "Error (EPD file refused): /dev/urandom is a device"},
        {"build from a device", "", nullptr, {"build /dev/zero out.bin 100 10 white"},
         "Error (PGN file refused): /dev/zero is a device", [](const TempDir& d) { return !d.exists("out.bin"); }},
        {"merge of a folder", "", [](const TempDir& d) { fs::create_directory(d.path() / "b1.dat"); },
         {"merge b1.dat b1.dat m.dat 1 1"}, "Error (book file refused): b1.dat is a folder",
         [](const TempDir& d) { return !d.exists("m.dat"); }},
        // a front end's lines write no file, whatever words they carry
        {"option weights=save", "# mine\n", nullptr, {"xboard", "protover 2", "option weights=save korvane.ini", "ping 9"},
         "pong 9", [](const TempDir& d) { return d.read("korvane.ini") == "# mine\n"; }},
        {"weights save after ping", "# mine\n", nullptr, {"xboard", "protover 2", "ping 5 weights save korvane.ini", "ping 9"},
         "pong 9", [](const TempDir& d) { return d.read("korvane.ini") == "# mine\n"; }},
        {"weights save after level", "# mine\n", nullptr,
         {"xboard", "protover 2", "level 40 5 0 weights save korvane.ini", "ping 9"}, "pong 9",
         [](const TempDir& d) { return d.read("korvane.ini") == "# mine\n"; }},
        {"weights save after setboard", "# mine\n", nullptr,
         {"xboard", "protover 2", "setboard 8/8/8/8/8/8/8/K6k w - - 0 1 weights save korvane.ini", "ping 9"}, "pong 9",
         [](const TempDir& d) { return d.read("korvane.ini") == "# mine\n"; }},
        {"weights save in xboard", "", nullptr, {"xboard", "weights save w.txt"},
         "Error (console command only, nothing written): weights save", [](const TempDir& d) { return !d.exists("w.txt"); }},
        // moves as front ends parse them
        {"white promotes in lower case", "", nullptr, {"xboard", "protover 2", "setboard 7k/P7/8/8/8/8/8/K7 w - - 0 1", "sd 3", "go"},
         "move a7a8q"},
        {"black promotes in lower case", "", nullptr, {"xboard", "protover 2", "setboard 7K/8/8/8/8/8/p7/7k b - - 0 1", "sd 3", "go"},
         "move a2a1q"},
        {"a promotion typed in either case", "", nullptr,
         {"xboard", "force", "setboard 7k/P7/8/8/8/8/8/K7 w - - 0 1", "a7a8Q", "undo", "a7a8n", "d"}, "*N6k/8/8/8/8/8/8/K7 b*"},
        // the configuration file, line by line
        {"name takes its line only", "name Foo\nresign 333\n", nullptr, {}, "Hello Foo!"},
        {"the line after name still runs", "name Foo\nresign 333\n", nullptr, {"protover 2"},
         "feature option=\"resign -spin 333 100 30000\""},
        {"build takes its line only", "build\nname After\n", nullptr, {}, "Hello After!"},
        {"book alone takes no argument", "book\nname Next\n", nullptr, {}, "Hello Next!"},
        {"NUL byte", std::string("resign 100\nna\0me x\nname Later\n", 29), nullptr, {},
         "Error (NUL byte, line skipped): korvane.ini line 2"},
        {"the lines after a NUL byte", std::string("resign 100\nna\0me x\nname Later\n", 29), nullptr, {},
         "Hello Later!"},
        {"over-long configuration line", std::string(256, 'x') + "\nname Later\n", nullptr, {},
         "Error (line too long, more than 255 characters, line skipped): korvane.ini line 1"},
        // the line limit
        {"a line of 255 characters", "", nullptr, {"name " + std::string(250, 'a')},
         "Hello " + std::string(250, 'a') + "!"},
        {"a line of 256 characters", "", nullptr, {"name " + std::string(251, 'a')},
         "Error (line too long): more than 255 characters"},
        {"mt 30 answers at once", "", nullptr, {"mt 30", "name Quick"}, "Hello Quick!"},
        // long commands stop for "?", "stop", "quit" and "ping"
        {"ping during perft 9", "", nullptr, {"xboard", "perft 9", "ping 7"}, "pong 7"},
        {"? during perft 9", "", nullptr, {"perft 9", "?"}, "perft interrupted"},
        {"quit during perft 9", "", nullptr, {"perft 9", "quit"}, "Bye Bye"},
        {"perft stopped leaves the position", "", nullptr, {"force", "e2e4", "perft 9", "?", "d"},
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"isready during go perft 9", "", nullptr, {"uci", "go perft 9", "isready"}, "readyok"},
        {"stop during go perft 9", "", nullptr, {"uci", "go perft 9", "stop"}, "info string perft interrupted"},
        {"quit during go perft 9", "", nullptr, {"uci", "go perft 9", "quit"}, "uciok"},
        {"ping during bench 40", "", nullptr, {"xboard", "bench 40", "ping 2"}, "pong 2"},
        {"stop during UCI bench 40", "", nullptr, {"uci", "bench 40", "stop"}, "info string bench interrupted"},
        {"ping during runsearch", "", [](const TempDir& d) { d.write("s.epd", repeated(EPD_LINE, 20)); },
         {"xboard", "st 5", "runsearch s.epd", "ping 4"}, "pong 4"},
        {"? during runsearch", "", [](const TempDir& d) { d.write("s.epd", repeated(EPD_LINE, 20)); },
         {"st 5", "runsearch s.epd", "?"}, "runsearch interrupted"},
        {"? during runeval", "", [](const TempDir& d) { d.write("e.epd", repeated(EPD_LINE, 200000)); },
         {"runeval e.epd", "?"}, "runeval interrupted"},
        {"? during build, no book written", "", [](const TempDir& d) { d.write("g.pgn", repeated(game("1. e4 e5 2. Nf3 Nc6", "1-0"), 100000)); },
         {"build g.pgn b.dat 100000 10", "?"}, "build interrupted", [](const TempDir& d) { return !d.exists("b.dat"); }},
        {"new with 32 threads and a big table", "ht 100\n", nullptr, {"mt 32", "new", "new", "clear_hash", "ping 7"},
         "pong 7"},
    };
}

}  // namespace

// Runs each row in its own folder with its own engine: prepare the files, start, send the input,
// wait for the expected line, stop the engine, then compare the exit status and the files left.
// The checks are EXPECTs, so one failing row does not keep the others from running.
TEST(Reliability, EachFaultFoundByFuzzing) {
    std::vector<Row> all = rows();
#ifdef KORVANE_SYZYGY
    for (Row& r : syzygy_rows()) all.push_back(r);
#endif
    for (const Row& row : all) {
        // Adds the row's name to each failure reported in this pass; without it they would all
        // point to the same lines.
        SCOPED_TRACE(row.name);
        const bool special = row.ini == "<dir>" || row.ini == "<none>" || row.ini == "<loop>";
        // The special rows start without a korvane.ini, since the folder or link made below needs
        // that name to be free. Declared before the engine, `dir` is also destroyed after it.
        TempDir dir(special ? "" : row.ini, !special);
        if (row.ini == "<dir>") fs::create_directory(dir.path() / "korvane.ini");
        // The target is relative, so it resolves inside the same folder and leads back to the link
        // itself; opening it fails with too many levels of links.
        if (row.ini == "<loop>") fs::create_symlink("korvane.ini", dir.path() / "korvane.ini");
        // Must come before the engine is created, which reads its settings, bitbases and book at
        // start-up.
        if (row.setup) row.setup(dir);
        Engine e(dir.str());
        // All lines go out at once. The rows that interrupt a long command need this: "?" has to
        // arrive while, say, perft 9 is still running.
        for (auto& line : row.input) e.send(line);
        auto found = e.wait_for([&](const std::string& l) { return matches(l.c_str(), row.expected.c_str()); }, 20000);
        EXPECT_TRUE(found) << "expected: " << row.expected;
        // Lists what the engine did print, as the expected line alone seldom shows what went
        // wrong.
        if (!found)
            for (auto& l : e.seen()) ADD_FAILURE() << "  seen: " << l;
        // The expected line may appear while a command is still at work, so "?" asks it to stop
        // before "quit" is sent.
        e.send("?");
        e.send("quit");
        // Besides checking the status, this waits for the engine to end, so `after` does not look
        // at files that are still being written.
        EXPECT_EQ(e.wait_exit(10000), row.status);
        if (row.after) {
            EXPECT_TRUE(row.after(dir)) << "files left behind do not fit";
        }
    }
}
