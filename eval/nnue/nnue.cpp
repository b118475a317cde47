// The net in use and the accumulator stack's bookkeeping.
#include "eval/nnue/nnue.h"

#include <memory>
#include <new>

#include "base/output.h"

namespace {

// The built-in net is read once, on first use; a broken embedded file is a
// build fault, and then the engine stands on an all-zero net rather than
// dying (the hand-written evaluation is the default anyway).
const NNUE_NET& builtin_net() {
    static const NNUE_NET net = [] {
        NNUE_NET n;
        size_t size;
        const u8* bytes = nnue_builtin_bytes(size);
        std::string reason;
        if (!nnue_read(bytes, size, n, reason)) {
            print("Error (built-in net refused: %s): nnue\n", reason.c_str());
            n.resize(NNUE_HIDDEN_STEP);
        }
        return n;
    }();
    return net;
}

std::unique_ptr<NNUE_NET> loaded;   // null: the built-in net
std::string source = "<built-in>";
u32 generation = 1;

u64 salt_of(const NNUE_NET& net) { return net.hash ^ 0x5bd1e9955bd1e995ULL; }

void use(std::unique_ptr<NNUE_NET> net, const char* from) {
    loaded = std::move(net);
    source = from;
    generation++;
    nnue_salt_now = salt_of(nnue_net());
}

}  // namespace

const NNUE_NET& nnue_net() { return loaded ? *loaded : builtin_net(); }

bool nnue_load_memory(const void* data, size_t size, std::string& reason) {
    auto net = std::make_unique<NNUE_NET>();
    if (!nnue_read(data, size, *net, reason)) return false;
    use(std::move(net), "<memory>");
    return true;
}

bool nnue_load_file(const char* path, std::string& reason) {
    auto net = std::make_unique<NNUE_NET>();
    if (!nnue_read_file(path, *net, reason)) return false;
    use(std::move(net), path);
    return true;
}

void nnue_load_builtin() { use(nullptr, "<built-in>"); }
const char* nnue_source() { return source.c_str(); }

bool nnue_on_now = false;
u64 nnue_salt_now = 0;

// While off the search records no changes, so switching on starts every
// stack afresh.
void nnue_set_on(bool v) {
    if (v && !nnue_on_now) {
        generation++;
        nnue_salt_now = salt_of(nnue_net());
    }
    nnue_on_now = v;
}
u32 nnue_generation() { return generation; }

int nnue_evaluate(const POSITION& p) {
    const NNUE_NET& net = nnue_net();
    alignas(64) i16 buf[2][NNUE_MAX_HIDDEN];
    i16* const acc[2] = {buf[0], buf[1]};
    nnue_refresh(net, p, acc);
    return nnue_clamp(nnue_output(net, acc, p.player));
}

NNUE_STACK::~NNUE_STACK() {
    if (buf) ::operator delete(buf, std::align_val_t(64));
}

namespace {

// the key of the position at ply k of the stack, the current one at `ply`
u64 key_at(const POSITION& p, int ply, int k) { return k == ply ? p.hash_key : p.hstack[p.hply - (ply - k)].hash_key; }

void fit(NNUE_STACK& st, const NNUE_NET& net) {
    if (st.hidden != net.hidden) {
        if (st.buf) ::operator delete(st.buf, std::align_val_t(64));
        st.hidden = net.hidden;
        st.buf = static_cast<i16*>(
            ::operator new(sizeof(i16) * 2 * size_t(MAX_PLY + 1) * net.hidden, std::align_val_t(64)));
    }
    for (NNUE_STACK::ENTRY& e : st.entry) e.state = NNUE_STACK::STALE;
    st.generation = nnue_generation();
}

}  // namespace

void nnue_update(NNUE_STACK& st, const POSITION& p, int ply) {
    const NNUE_NET& net = nnue_net();
    if (st.generation != nnue_generation()) fit(st, net);
    NNUE_STACK::ENTRY* e = st.entry;
    int k = ply;
    while (k > 0 && e[k].state == NNUE_STACK::DIRTY) k--;
    if (e[k].state == NNUE_STACK::READY && e[k].key == key_at(p, ply, k)) {
        for (int j = k + 1; j <= ply; j++) {
            const i16* const from[2] = {st.acc(j - 1, white), st.acc(j - 1, black)};
            i16* const to[2] = {st.acc(j, white), st.acc(j, black)};
            nnue_apply(net, e[j].delta, true, from, to);
            e[j].state = NNUE_STACK::READY;
            e[j].key = key_at(p, ply, j);
        }
        return;
    }
    // Nothing usable below: build this ply and take the known changes back
    // down to k, so the plies the search returns to are ready too.
    i16* const top[2] = {st.acc(ply, white), st.acc(ply, black)};
    nnue_refresh(net, p, top);
    e[ply].state = NNUE_STACK::READY;
    e[ply].key = p.hash_key;
    for (int j = ply; j > k; j--) {
        const i16* const from[2] = {st.acc(j, white), st.acc(j, black)};
        i16* const to[2] = {st.acc(j - 1, white), st.acc(j - 1, black)};
        const NNUE_DELTA& d = e[j].delta;
        nnue_apply(net, d, false, from, to);
        // entry j - 1 keeps its own changes (if any were known) for later walks
        e[j - 1].key = key_at(p, ply, j - 1);
        e[j].state = NNUE_STACK::READY;
    }
    e[k].state = NNUE_STACK::READY;
}

int nnue_stack_score(NNUE_STACK& st, const POSITION& p, int ply) {
    nnue_update(st, p, ply);
    const i16* const acc[2] = {st.acc(ply, white), st.acc(ply, black)};
    return nnue_output(nnue_net(), acc, p.player);
}
