// The two calls the engine loads by name.
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egbb/egbb.h"
#include "egbb/indexer.h"
#include "egbb/table_file.h"

using namespace egbb;

namespace {

struct Loaded {
    std::vector<Indexer> indexers;
    std::vector<TableMap> maps;
    std::vector<bool> present;
};

// Replaced whole by each load and never freed, so a probe that read the old
// pointer keeps valid memory; every set stays listed in `all`.
std::atomic<const Loaded*> loaded{nullptr};
std::mutex loading;
auto* const all = new std::vector<const Loaded*>;
// one line per table file of the last load that was present but refused
std::string dropped;

bool valid_square(int sq) { return sq >= 0 && sq < 64; }

bool valid_man(int piece) { return (piece >= WQUEEN && piece <= WPAWN) || (piece >= BQUEEN && piece <= BPAWN); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int load_egbb_5men(const char* path, int cache_size,
                                                                    int load_type) {
    (void)cache_size;
    std::lock_guard<std::mutex> lock(loading);
    dropped.clear();
    auto* next = new Loaded;
    const auto& shapes = catalogue();
    next->maps.resize(shapes.size());
    next->present.assign(shapes.size(), false);
    for (auto& s : shapes) next->indexers.emplace_back(s);
    int count = 0;
    if (load_type != 0 && path) {
        std::string dir = path;
        if (!dir.empty() && dir.back() != '/') dir += '/';
        // Mapping a file reads all of it for its checksum, about 100 MB in
        // all, and the engine's start-up waits for this: the files are spread
        // over up to four of the processors the process may use. Reading is
        // bound by memory; more threads only wait longer on a busy machine.
        enum { ABSENT, MAPPED, REFUSED };
        std::vector<char> state(shapes.size(), ABSENT);
        std::vector<std::string> errors(shapes.size());
        std::atomic<size_t> next_file{0};
        auto work = [&] {
            for (size_t i; (i = next_file.fetch_add(1)) < shapes.size();) {
                const TableShape& s = shapes[i];
                const std::string file = dir + file_name(s);
                struct stat st;
                // an absent table is a choice; one present but unusable is a fault
                if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) continue;
                state[i] = map_file(file, s, &next->maps[s.id], &errors[i]) ? MAPPED : REFUSED;
            }
        };
        cpu_set_t cpus;
        const size_t usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? size_t(CPU_COUNT(&cpus)) : 1;
        const size_t n = std::min<size_t>(usable, 4);
        std::vector<std::thread> helpers;
        for (size_t t = 1; t < std::min(n, shapes.size()); t++) helpers.emplace_back(work);
        work();
        for (std::thread& t : helpers) t.join();
        for (size_t i = 0; i < shapes.size(); i++) {
            if (state[i] == MAPPED) {
                next->present[shapes[i].id] = true;
                count++;
            } else if (state[i] == REFUSED) {
                dropped += errors[i] + "\n";
            }
        }
    }
    if (count == 0) {
        delete next;
        next = nullptr;
    } else {
        all->push_back(next);
    }
    loaded.store(next, std::memory_order_release);
    return count;
}

extern "C" __attribute__((visibility("default"))) int egbb_load_errors(char* buffer, int size) {
    std::lock_guard<std::mutex> lock(loading);
    if (buffer && size > 0) snprintf(buffer, size_t(size), "%s", dropped.c_str());
    return int(dropped.size());
}

extern "C" __attribute__((visibility("default"))) int probe_egbb_5men(int side, int white_king, int black_king,
                                                                     int piece1, int square1, int piece2,
                                                                     int square2, int piece3, int square3) {
    const Loaded* tables = loaded.load(std::memory_order_acquire);
    if (!tables || (side != WHITE && side != BLACK) || !valid_square(white_king) || !valid_square(black_king))
        return EGBB_NO_ANSWER;
    Position pos;
    pos.side = side;
    pos.square[0] = uint8_t(white_king);
    pos.square[1] = uint8_t(black_king);
    const int men[3][2] = {{piece1, square1}, {piece2, square2}, {piece3, square3}};
    for (const auto& m : men) {
        if (m[0] == 0) continue;
        if (pos.n == MAX_MEN || !valid_man(m[0]) || !valid_square(m[1])) return EGBB_NO_ANSWER;
        pos.piece[pos.n] = uint8_t(m[0]);
        pos.square[pos.n] = uint8_t(m[1]);
        pos.n++;
    }
    if (!is_legal(pos)) return EGBB_NO_ANSWER;
    if (pos.n == 2) return 0;
    Position o;
    int id = orient(pos, o);
    if (id < 0 || !tables->present[id]) return EGBB_NO_ANSWER;
    uint32_t index = tables->indexers[id].encode(o.square);
    if (index == NO_INDEX) return EGBB_NO_ANSWER;
    uint8_t v = tables->maps[id].side[o.side].get(index);
    return v == V_NONE ? EGBB_NO_ANSWER : v_score(v);
}
