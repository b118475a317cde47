// Helper threads: starting and ending them, and the idle loop they wait in.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <thread>

#include "base/output.h"
#include "search/parallel.h"
#include "search/processor.h"
#include "search/run.h"
#include "search/smp_stats.h"
#include "smp/split.h"
#include "smp/thread.h"

constexpr int MAX_PROCESSORS = 32;
// between searches a sleeping helper looks at its state this often
constexpr auto SLEEP_POLL = std::chrono::milliseconds(1);
// an idle main thread looks at input and the clock this often (ms), reading
// the clock once per this many spins
constexpr int IDLE_POLL_MS = 2;
constexpr unsigned IDLE_POLL_SPINS = 64;
// pause-spins of an idle helper before it starts yielding between polls
constexpr unsigned IDLE_SPINS_BEFORE_YIELD = 256;

// hand-shake of thread creation
static std::atomic<bool> t_started{false};
// set with t_started when a new thread could not get its memory
static std::atomic<bool> t_failed{false};

// the processors this process may run on (taskset, cgroup cpusets), not all
// the machine has
int get_number_of_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

static inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The main thread idles only inside a search, while helpers finish the
// moves it handed out; it alone watches the clock, so it keeps doing that,
// or a helper's long subtree would run past the time limit.
static void poll_while_idle() {
    static int last = 0;
    const int now = get_time();
    // the clock is a wrapping 32-bit count: compare differences only
    if (unsigned(now) - unsigned(last) < unsigned(IDLE_POLL_MS) || search_run.abort_search) return;
    last = now;
    check_quit_idle();
}

bool idle_loop(PROCESSOR& proc) {
    std::atomic<int>& state = proc.state;
    if (state == P_SLEEPING || state == P_IDLE) {
        l_lock(lock_smp);
        PROCESSOR::n_idle_processors++;
        l_unlock(lock_smp);
        const bool main_thread = &proc == processors[0];
        u64 idle_since = 0;
        for (unsigned spins = 0;; spins++) {
            const int s = state.load();
            if constexpr (SMP_STATS) {
                if (s == P_IDLE && !idle_since) idle_since = smp_stats::now_ns();
                if (s != P_IDLE && idle_since) {
                    smp_stats::add_idle(smp_stats::now_ns() - idle_since);
                    idle_since = 0;
                }
            }
            if (s == P_SLEEPING) {
                std::this_thread::sleep_for(SLEEP_POLL);
            } else if (s == P_IDLE) {
                if (main_thread && spins % IDLE_POLL_SPINS == 0) poll_while_idle();
                // a spinning helper must not keep a descheduled worker off
                // its core: every split point waits for its slowest helper
                if (spins >= IDLE_SPINS_BEFORE_YIELD) std::this_thread::yield();
                else cpu_relax();
            } else {
                break;
            }
        }
        l_lock(lock_smp);
        PROCESSOR::n_idle_processors--;
        l_unlock(lock_smp);
    }
    if (state == P_LEAVE) {
        // whoever asked may free this processor as soon as it sees the store
        state = P_RUNNING;
        return false;
    }
    return true;
}

static void thread_proc(int id) {
    PROCESSOR* proc = new (std::nothrow) PROCESSOR;
    if (proc && !(proc->reset_hash_tab(0) && proc->reset_eval_hash_tab(0) && proc->reset_pawn_hash_tab(0))) {
        proc->delete_hash_tables();
        delete proc;
        proc = nullptr;
    }
    if (!proc) {
        t_failed = true;
        t_started = true;
        return;
    }
    proc->searcher = nullptr;
    proc->state = P_SLEEPING;
    // registered before the signal, so the creator never counts a thread
    // that cannot be found
    set_processor(id, proc);
    t_started = true;
    // with no searcher the loop waits for work and returns when told to leave
    search(proc);
}

static void create(int id) {
    t_started = false;
    t_failed = false;
    try {
        std::thread(thread_proc, id).detach();
    } catch (const std::system_error&) {
        t_failed = true;
        return;
    }
    while (!t_started) std::this_thread::yield();
}

static void kill(int id) {
    PROCESSOR* p = processors[id];
    p->state = P_LEAVE;
    while (p->state == P_LEAVE) std::this_thread::yield();
    p->delete_hash_tables();
    delete p;
    set_processor(id, nullptr);
    PROCESSOR::n_processors--;
    print("- Thread %d terminated.\n", id);
}

// What the search asks of the parallel search while helpers run.
static PARALLEL_HOOKS smp_hooks() {
    PARALLEL_HOOKS h;
    h.split = check_split;
    h.shared_move = get_smp_move;
    h.helper_cutoff = stop_split;
    h.helper_done = update_master;
    h.start_root_helpers = start_root_helpers;
    h.join_root_helpers = join_root_helpers;
    h.idle = idle_loop;
    return h;
}

void init_smp(int n) {
    if (n > MAX_PROCESSORS) n = MAX_PROCESSORS;
    // installed before the first helper starts, which waits in the idle
    // loop at once; changed only while no helper runs
    if (n > 1 && PROCESSOR::n_processors == 1) parallel_hooks = smp_hooks();
    while (PROCESSOR::n_processors < n) {
        int id = 1;
        while (processors[id]) id++;
        create(id);
        if (t_failed) {
            print("Error (cannot start thread %d, out of memory or threads)\n", id);
            break;
        }
        PROCESSOR::n_processors++;
        print("+ Thread %d started.\n", id);
    }
    while (PROCESSOR::n_processors > n && PROCESSOR::n_processors > 1) {
        int id = MAX_PROCESSORS - 1;
        while (!processors[id]) id--;
        kill(id);
    }
    // alone, the search needs nothing of the parallel search
    if (PROCESSOR::n_processors == 1) parallel_hooks = PARALLEL_HOOKS{};
    print("processors [%d]\n", PROCESSOR::n_processors);
}
