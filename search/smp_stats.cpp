#include "search/smp_stats.h"

#include <atomic>
#include <chrono>

#include "base/output.h"
#include "search/processor.h"

namespace smp_stats {
namespace {

enum { AT_ROOT, AT_PV, AT_CUT, AT_ALL, KINDS };
std::atomic<u64> idle_ns{0};
std::atomic<u64> cut_off[KINDS];
u64 start_ns = 0;

}  // namespace

u64 now_ns() {
    return u64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count());
}

void search_started() {
    idle_ns = 0;
    for (auto& c : cut_off) c = 0;
    start_ns = now_ns();
}

void add_idle(u64 ns) { idle_ns += ns; }

void helper_done(const SEARCHER& h, const SEARCHER& m) {
    // Only the top of a stopped tree is counted: the helpers below it hand
    // their nodes in to it, and stopped masters above it would count them again.
    if (!h.smp.stop_flag || (m.smp.master && m.smp.master->smp.stop_flag)) return;
    const int kind = m.ply == 0 ? AT_ROOT : m.pstack->node_type == NodeType::PV ? AT_PV
                                          : m.pstack->node_type == NodeType::CUT ? AT_CUT : AT_ALL;
    cut_off[kind] += h.nodes;
}

void report(u64 nodes) {
    const double thread_ns = double(now_ns() - start_ns) * PROCESSOR::n_processors;
    const double n = nodes ? double(nodes) : 1.0;
    u64 all = 0;
    for (auto& c : cut_off) all += c;
    print("smp stats: idle %.1f%% cut-off work %.1f%% of nodes (root %.1f pv %.1f cut %.1f all %.1f)\n",
          thread_ns > 0 ? 100.0 * double(idle_ns) / thread_ns : 0.0, 100.0 * double(all) / n,
          100.0 * double(cut_off[AT_ROOT]) / n, 100.0 * double(cut_off[AT_PV]) / n,
          100.0 * double(cut_off[AT_CUT]) / n, 100.0 * double(cut_off[AT_ALL]) / n);
}

}  // namespace smp_stats
