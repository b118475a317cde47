// Spin lock: exchange 1 in to take it, spin on plain reads while held.
#pragma once

#include <sched.h>

#include <atomic>

#include "base/types.h"

struct alignas(CACHE_LINE) SPINLOCK {
    std::atomic<int> v{0};
};
inline void l_lock(SPINLOCK& l) {
    while (l.v.exchange(1, std::memory_order_acquire))
        for (unsigned spins = 0; l.v.load(std::memory_order_relaxed); spins++) {
            // the holder may have lost its core: let it run
            if (spins >= 1024) sched_yield();
#if defined(__x86_64__) || defined(__i386__)
            else __builtin_ia32_pause();
#endif
        }
}
inline void l_unlock(SPINLOCK& l) { l.v.store(0, std::memory_order_release); }
