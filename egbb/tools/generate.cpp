// Solves every table and writes its file: egbb_gen OUT_DIR [THREADS] [NAME...]
// Tables are solved in parallel as soon as the tables they lead to are done.
// egbb_gen --check DIR tells whether DIR holds every table, undamaged.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egbb/indexer.h"
#include "egbb/solver.h"
#include "egbb/table_file.h"

using namespace egbb;

namespace {

// Builds the tables with a pool of workers that share one Plan. main marks the wanted tables
// before the workers start; each worker takes a ready table from next, solves it with lookup
// reading the finished ones, writes the file and publishes the solution under the mutex, which may
// make further tables ready. A failed write stops the handing out of new tables. With --check
// nothing is solved: the files are only mapped, up to the first that fails.
double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Plan {
    const std::vector<TableShape>& shapes = catalogue();
    std::vector<Indexer> indexers;
    // Null until a table is finished, so the pointer doubles as the done flag. Solutions stay in
    // memory to the end because later tables read them.
    std::vector<std::unique_ptr<Solution>> solved;
    std::vector<std::vector<int>> deps;
    // vector<bool> packs flags together, so even flags of different tables may not be written at
    // once without the mutex. wanted is filled before the workers start; started changes only
    // inside next.
    std::vector<bool> wanted, started;
    std::mutex mutex;
    std::condition_variable changed;
    bool failed = false;

    Plan() {
        for (auto& s : shapes) {
            indexers.emplace_back(s);
            deps.push_back(dependencies(s));
        }
        solved.resize(shapes.size());
        wanted.assign(shapes.size(), false);
        started.assign(shapes.size(), false);
    }

    // Takes no lock, so it must run before the workers start. The early return keeps a dependency
    // shared by several tables from being walked again.
    void want(int id) {
        if (wanted[id]) return;
        wanted[id] = true;
        for (int d : deps[id]) want(d);
    }

    // Reads without the lock: next saw the needed solutions set under the mutex before handing out
    // the table, and they are not replaced afterwards. The table c belongs to must already be
    // solved, else the pointer is null.
    uint8_t lookup(const Position& c) const {
        if (c.n == 2) return V_DRAW;
        Position o;
        int id = orient(c, o);
        return solved[id]->value[o.side][indexers[id].encode(o.square)];
    }

    // The next table whose dependencies are solved; -1 when none is left.
    int next() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Tested again after each wake, so workers already waiting also stop after a failure.
            if (failed) return -1;
            bool pending = false;
            for (size_t i = 0; i < shapes.size(); i++) {
                if (!wanted[i] || started[i]) continue;
                pending = true;
                bool ready = true;
                for (int d : deps[i]) ready = ready && solved[d];
                if (ready) {
                    // Marked under the same lock as the search, so no two workers take one table.
                    started[i] = true;
                    return int(i);
                }
            }
            // Tables still being solved do not count as pending, so a worker may leave while
            // others finish the last ones.
            if (!pending) return -1;
            changed.wait(lock);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: egbb_gen OUT_DIR [THREADS] [TABLE...]\n");
        return 2;
    }
    std::string out = argv[1];
    if (out == "--check") {
        if (argc < 3) return 2;
        for (const TableShape& s : catalogue()) {
            TableMap map;
            std::string error;
            if (!map_file(std::string(argv[2]) + "/" + file_name(s), s, &map, &error)) {
                std::fprintf(stderr, "egbb_gen: %s\n", error.c_str());
                return 1;
            }
        }
        return 0;
    }
    // Names are read from argv[3] on, so a thread count must come before them.
    int threads = argc > 2 ? std::atoi(argv[2]) : 2;
    if (threads < 1) threads = 1;
    Plan plan;
    if (argc > 3) {
        for (int i = 3; i < argc; i++) {
            const TableShape* s = find_shape(argv[i]);
            if (!s) {
                std::fprintf(stderr, "egbb_gen: no table %s\n", argv[i]);
                return 2;
            }
            plan.want(s->id);
        }
    } else {
        for (auto& s : plan.shapes) plan.want(s.id);
    }
    auto start = std::chrono::steady_clock::now();
    uint64_t total_bytes = 0;
    auto work = [&] {
        for (int id; (id = plan.next()) >= 0;) {
            const TableShape& shape = plan.shapes[id];
            auto t = std::chrono::steady_clock::now();
            auto sol = std::make_unique<Solution>(
                solve(shape, [&](const Position& c) { return plan.lookup(c); }));
            std::vector<uint8_t> image = pack_table(shape, sol->value);
            std::string error;
            bool ok = write_file(out + "/" + file_name(shape), image, &error);
            // Solving, packing and writing ran unlocked; the lock covers the shared totals, the
            // report and the publishing.
            std::lock_guard<std::mutex> lock(plan.mutex);
            if (!ok) {
                std::fprintf(stderr, "egbb_gen: %s\n", error.c_str());
                plan.failed = true;
            }
            total_bytes += image.size();
            std::printf("%-5s %9u positions  white %9llu+ %9llu= %9llu-  black %9llu+ %9llu= %9llu-  "
                        "longest %3d/%3d plies  %8zu bytes  %6.2fs\n",
                        shape.name.c_str(), plan.indexers[id].size(), (unsigned long long)sol->wins[0],
                        (unsigned long long)sol->draws[0], (unsigned long long)sol->losses[0],
                        (unsigned long long)sol->wins[1], (unsigned long long)sol->draws[1],
                        (unsigned long long)sol->losses[1], sol->longest[0], sol->longest[1], image.size(),
                        seconds_since(t));
            std::fflush(stdout);
            // The report above still reads sol, so the move comes after it. All waiters are woken
            // because one table can make several ready.
            plan.solved[id] = std::move(sol);
            plan.changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; i++) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    if (plan.failed) return 1;
    std::printf("egbb_gen: %zu bytes in %.1fs with %d threads\n", size_t(total_bytes), seconds_since(start), threads);
    return 0;
}
