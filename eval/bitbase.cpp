// Loading and probing the endgame bitbase library.
#include "eval/bitbase.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/output.h"

char egbb_path[EGBB_PATH_MAX + 1] = "./egbb/";
int egbb_cache_size = 4;
PPROBE_EGBB probe_egbb = nullptr;

static const char EGBB_LIBRARY[] = "vantrix64.dll";

// one line per table file the library refused
static void report_dropped_tables(int (*errors)(char*, int)) {
    const int length = errors(nullptr, 0);
    if (length <= 0) return;
    std::string text(size_t(length) + 1, '\0');
    errors(text.data(), length + 1);
    text.resize(size_t(length));
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        if (end > from) print("Error (bitbase table dropped): %s\n", text.substr(from, end - from).c_str());
        from = end + 1;
    }
}

// start-up waits on this for the loading thread, woken the moment it ends
static std::mutex loader_mutex;
static std::condition_variable loader_done;

void egbb_library_name(const char* path, char* out, size_t size) {
    size_t n = strlen(path);
    const char* sep = "";
    if (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') sep = strchr(path, '\\') ? "\\" : "/";
    snprintf(out, size, "%s%s%s", path, sep, EGBB_LIBRARY);
}

// The system's loader maps a library as its program headers say and dies of
// SIGBUS when the file ends before them, so a library file is looked at
// first: a regular file, a 64-bit ELF header, and every table and segment the
// headers name inside the file. Empty when it may be loaded, else the reason.
std::string egbb_library_fault(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "" : strerror(errno);   // absent: the usual message
    struct stat st;
    std::string fault;
    Elf64_Ehdr eh;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) fault = "not a regular file";
    else if (pread(fd, &eh, sizeof eh, 0) != ssize_t(sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
             eh.e_ident[EI_CLASS] != ELFCLASS64)
        fault = "not a 64-bit ELF file";
    else {
        const u64 size = u64(st.st_size);
        auto inside = [size](u64 offset, u64 bytes) { return offset <= size && bytes <= size - offset; };
        if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 ||
            !inside(eh.e_phoff, u64(eh.e_phnum) * sizeof(Elf64_Phdr)) ||
            (eh.e_shnum && !inside(eh.e_shoff, u64(eh.e_shnum) * eh.e_shentsize)))
            fault = "truncated (headers)";
        for (int i = 0; fault.empty() && i < eh.e_phnum; i++) {
            Elf64_Phdr ph;
            if (pread(fd, &ph, sizeof ph, off_t(eh.e_phoff + u64(i) * sizeof ph)) != ssize_t(sizeof ph))
                fault = "truncated (headers)";
            else if (ph.p_type == PT_LOAD && !inside(ph.p_offset, ph.p_filesz))
                fault = "truncated (segment " + std::to_string(i) + ")";
        }
    }
    close(fd);
    return fault;
}

void LoadEgbbLibrary() {
    int start = get_time();
    // the setting stays in megabytes: a later reload reads it again
    const int cache_bytes = egbb_cache_size * (1 << 20);

    char name[EGBB_PATH_MAX + 64];
    egbb_library_name(egbb_path, name, sizeof name);
    // dlopen looks a bare name up in the system's library path; the setting
    // names a folder, so a bare name means the working folder
    char local[EGBB_PATH_MAX + 72];
    snprintf(local, sizeof local, "%s%s", strchr(name, '/') ? "" : "./", name);

    const std::string fault = egbb_library_fault(local);
    void* lib = nullptr;
    if (!fault.empty()) {
        print("Error (bitbase library refused, %s): %s\n", fault.c_str(), local);
    } else if (!(lib = dlopen(local, RTLD_NOW | RTLD_LOCAL)) && access(local, F_OK) == 0) {
        const char* why = dlerror();
        print("Error (bitbase library not loaded, %s): %s\n", why ? why : "unknown reason", local);
    }
    if (!lib) {
        print("EgbbProbe not Loaded!\n");
    } else {
        auto load = reinterpret_cast<PLOAD_EGBB>(dlsym(lib, "load_egbb_5men"));
        auto probe = reinterpret_cast<PPROBE_EGBB>(dlsym(lib, "probe_egbb_5men"));
        // optional: which table files the library found but could not use
        auto errors = reinterpret_cast<int (*)(char*, int)>(dlsym(lib, "egbb_load_errors"));
        // a library without both calls is of no use: leave the bitbases off
        if (load && probe) {
            probe_egbb = probe;
            load(egbb_path, cache_bytes, egbb_load_type);
            egbb_is_loaded = 1;
            if (errors) report_dropped_tables(errors);
        }
    }
    print("loading_time = %ds\n", (get_time() - start) / 1000);
    {
        std::lock_guard<std::mutex> lock(loader_mutex);
        egbb_thread_stoped.store(true, std::memory_order_release);
    }
    loader_done.notify_all();
}

void reload_egbb() {
    // the library replaces its tables whole, so probes in flight stay valid
    egbb_thread_stoped.store(false, std::memory_order_release);
    // tables that cannot be loaded from the new place are no tables at all
    egbb_is_loaded = 0;
    LoadEgbbLibrary();
}

void start_egbb_loader() {
    egbb_thread_stoped.store(false, std::memory_order_release);
    std::thread(LoadEgbbLibrary).detach();
}

void wait_for_egbb_loader() {
    std::unique_lock<std::mutex> lock(loader_mutex);
    loader_done.wait(lock, [] { return egbb_thread_stoped.load(std::memory_order_acquire); });
}

void cmd_egbb_path(const char* path) {
    if (strlen(path) > size_t(EGBB_PATH_MAX)) {
        print("Error (path too long): egbb_path\n");
        return;
    }
    strcpy(egbb_path, path);
}

// the library takes the cache size in bytes as an int
constexpr int EGBB_CACHE_MB_MAX = 2047;

void cmd_egbb_cache_size(int mb) {
    if (mb < 0 || mb > EGBB_CACHE_MB_MAX) {
        print("Error (size must be 0 to %d MB): egbb_cache_size %d\n", EGBB_CACHE_MB_MAX, mb);
        return;
    }
    egbb_cache_size = mb;
}

void cmd_egbb_load_type(int type) { egbb_load_type = type; }

bool probe_bitbases(const POSITION& p, int& score) {
    // The library has no en-passant field: with a capture on the board it
    // would value the position without it, which can turn a draw into a loss.
    if (p.epsquare) {
        const int pawn_of_mover = COMBINE(p.player, pawn);
        const int behind = p.epsquare - pawn_dir[p.player];
        if (p.board[behind - 1] == pawn_of_mover || p.board[behind + 1] == pawn_of_mover) return false;
    }
    // men besides the kings, slot by slot in this fixed piece-list order
    static const int order[10] = {wpawn, wknight, wbishop, wrook, wqueen,
                                  bpawn, bknight, bbishop, brook, bqueen};
    int piece[3] = {0, 0, 0}, square[3] = {0, 0, 0};
    int n = 0;
    for (int pc : order) {
        for (const LIST* l = p.plist[pc]; l; l = l->next) {
            if (n == 3) return false;   // more than five men: no table holds it
            piece[n] = pc;
            square[n] = SQ64(l->sq);
            n++;
        }
    }
    int wk = SQ64(p.plist[wking]->sq), bk = SQ64(p.plist[bking]->sq);
    score = probe_egbb(p.player, wk, bk, piece[0], square[0], piece[1], square[1], piece[2], square[2]);
    return score != EGBB_NO_ANSWER;
}

int egbb_is_loaded = 0;
int egbb_load_type = 1;
std::atomic<bool> egbb_thread_stoped{false};
