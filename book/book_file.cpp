// Reading and writing book records and headers.
#include "book/book_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <cstdlib>
#include <cstring>

#include "base/input_file.h"
#include "base/output.h"
#include "book/probe.h"

// Stores opening-book records as fixed-size little-endian bytes after a header holding two counts,
// and keeps at most one book open for reading. A book becomes current only through open_book,
// which publishes the handle and both counts together once the header has been checked against the
// file size. A new book is built under a temporary name beside its target: open, write, then
// commit, which renames it into place. Dropping the writer without a commit removes the temporary
// file and leaves the target as it was.
FILE* book_file = nullptr;
int w_positions = 0;
int b_positions = 0;

// Lowest byte first. End of file reads as zero bytes, so a short read looks like a smaller number
// and the caller has to check the length itself.
u64 read_bytes(int n, FILE* file) {
    u64 v = 0;
    for (int i = 0; i < n; i++) {
        const int c = getc(file);
        v |= u64(c == EOF ? 0 : c) << (8 * i);
    }
    return v;
}

// The bytes 34 12 (hex) give 0x1234, whatever the byte order of the host.
static u64 get_le(const unsigned char* p, int n) {
    u64 v = 0;
    for (int i = 0; i < n; i++) v |= u64(p[i]) << (8 * i);
    return v;
}

static void put_le(unsigned char* p, u64 v, int n) {
    for (int i = 0; i < n; i++) p[i] = (unsigned char)(v >> (8 * i));
}

bool read_next_entry(BOOK_E* entry, FILE* file) {
    unsigned char b[BOOK_RECORD_BYTES];
    // A partial record at the end counts as no record, and entry is left untouched.
    if (fread(b, 1, sizeof b, file) != sizeof b) return false;
    entry->key = get_le(b, 8);
    entry->wins = u16(get_le(b + 8, 2));
    entry->losses = u16(get_le(b + 10, 2));
    entry->draws = u16(get_le(b + 12, 2));
    entry->learn = u16(get_le(b + 14, 2));
    return true;
}

// The index counts records from zero after the header. The call moves the file position, so a
// following read_next_entry continues with the next record.
bool read_entry(BOOK_E* entry, i64 index, FILE* file) {
    if (index < 0) return false;
    if (fseeko(file, off_t(BOOK_HEADER_BYTES + BOOK_RECORD_BYTES * index), SEEK_SET)) return false;
    return read_next_entry(entry, file);
}

bool write_entry(const BOOK_E& entry, FILE* file) {
    unsigned char b[BOOK_RECORD_BYTES];
    put_le(b, entry.key, 8);
    put_le(b + 8, entry.wins, 2);
    put_le(b + 10, entry.losses, 2);
    put_le(b + 12, entry.draws, 2);
    put_le(b + 14, entry.learn, 2);
    return fwrite(b, 1, sizeof b, file) == sizeof b;
}

bool write_header(int w, int b, FILE* file) {
    unsigned char h[BOOK_HEADER_BYTES];
    put_le(h, u32(w), 4);
    put_le(h + 4, u32(b), 4);
    return fwrite(h, 1, sizeof h, file) == sizeof h;
}

// Both counts stay zero on failure. On success the file stands just after the two counts.
bool read_header(FILE* file, int& w, int& b) {
    w = b = 0;
    if (fseeko(file, 0, SEEK_END)) return false;
    const off_t size = ftello(file);
    if (size < BOOK_HEADER_BYTES || fseeko(file, 0, SEEK_SET)) return false;
    const i32 nw = i32(u32(read_bytes(4, file)));
    const i32 nb = i32(u32(read_bytes(4, file)));
    if (ferror(file) || nw < 0 || nb < 0) return false;
    // Summed in 64 bits, since two large 32-bit counts could overflow. Extra bytes after the last
    // record are accepted.
    if (BOOK_HEADER_BYTES + BOOK_RECORD_BYTES * (i64(nw) + nb) > i64(size)) return false;
    w = nw;
    b = nb;
    return true;
}

// Orders by key alone. It compares instead of subtracting because a 64-bit difference does not fit
// the int result.
int compare(const void* a, const void* b) {
    const u64 ka = static_cast<const BOOK_E*>(a)->key;
    const u64 kb = static_cast<const BOOK_E*>(b)->key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

BOOK_OPEN open_book(const char* path) {
    // The old book goes first, so every failure below leaves no book open and both counts at zero.
    if (book_file) fclose(book_file);
    book_file = nullptr;
    w_positions = b_positions = 0;
    std::string why;
    FILE* f = open_input_file(path, "rb", BOOK_MAX_BYTES, why);
    if (!f) {
        // A missing book is reported only through the return value; other failures also print a
        // message.
        if (why == "is missing") return BOOK_ABSENT;
        print("Error (book off): %s\n", input_file_problem(path, why).c_str());
        return BOOK_REFUSED;
    }
    int w, b;
    if (!read_header(f, w, b)) {
        fclose(f);
        print("Error (book file does not fit its header, book off): %s\n", path);
        return BOOK_REFUSED;
    }
    book_file = f;
    w_positions = w;
    b_positions = b;
    return BOOK_OPENED;
}

BOOK_WRITER::~BOOK_WRITER() { abort(); }

namespace {
const char TEMP_SUFFIX[] = ".building.";
constexpr size_t TEMP_RANDOM = 6;   // the characters mkstemp fills in

// A writer holds a lock on its temporary file while it writes; the lock dies
// with the process, so a temporary file nobody holds was left by a build that
// was killed. Those of `target` are removed.
void remove_stale_temps(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path t(target);
    const fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
    const std::string prefix = t.filename().string() + TEMP_SUFFIX;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For the target book.bin a match has 8 + 10 + 6 = 24 characters, such as
        // book.bin.building.a1B2c3.
        if (name.size() != prefix.size() + TEMP_RANDOM || name.compare(0, prefix.size(), prefix) != 0) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        // The lock must be won before the unlink: a running build still holds it, so the
        // non-blocking attempt fails and its file stays.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlink(it->path().c_str()) == 0)
            print("Removed the temporary file of an unfinished build: %s\n", it->path().c_str());
        close(fd);
    }
}
}  // namespace

bool BOOK_WRITER::open(const char* path) {
    abort();
    target_ = path;
    remove_stale_temps(target_);
    // Same directory as the target, so the rename in commit stays within one file system. mkstemp
    // replaces the X characters in name itself.
    std::string name = target_ + TEMP_SUFFIX + std::string(TEMP_RANDOM, 'X');
    const int fd = mkstemp(name.data());
    // held until the file is renamed or removed: it marks the file as in use
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        unlink(name.c_str());
        print("Error (cannot create book file): %s\n", path);
        return false;
    }
    if (fd >= 0) {
        // mkstemp creates the file readable by its owner only.
        fchmod(fd, 0644);
        file_ = fdopen(fd, "wb");
        if (!file_) {
            close(fd);
            unlink(name.c_str());
        }
    }
    if (!file_) {
        print("Error (cannot create book file): %s\n", path);
        return false;
    }
    // Set only once the file is usable, so abort never has a failed open's name to remove.
    temp_ = name;
    return true;
}

bool BOOK_WRITER::commit() {
    if (!file_) return false;
    // Flushing first brings out a write error, such as a full disk, while the old target is still
    // in place.
    bool ok = fflush(file_) == 0 && !ferror(file_);
    // the engine's open book is being replaced: read the new one instead of
    // the old file's header with the new file's records
    struct stat open_st, target_st;
    // Compared by device and inode, so different spellings of a path still match. This must
    // precede the rename, after which the path names the new file.
    const bool replaces_book = book_file && fstat(fileno(book_file), &open_st) == 0 &&
                               stat(target_.c_str(), &target_st) == 0 && open_st.st_dev == target_st.st_dev &&
                               open_st.st_ino == target_st.st_ino;
    // renamed while still open, so its lock covers it until it has its name
    if (ok) ok = rename(temp_.c_str(), target_.c_str()) == 0;
    // fclose stands first so that it runs even when an earlier step failed.
    ok = fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
        unlink(temp_.c_str());
        temp_.clear();
        print("Error (cannot write book file): %s\n", target_.c_str());
        return false;
    }
    temp_.clear();
    // open_book runs whatever book_loaded holds; the flag can only stay as it was or turn false.
    if (replaces_book) book_loaded = open_book(target_.c_str()) == BOOK_OPENED && book_loaded;
    return true;
}

// Safe to repeat: after a commit or an earlier abort there is neither a handle nor a name left to
// act on.
void BOOK_WRITER::abort() {
    if (file_) fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}
