// What a running search does with the input that reaches it, and the last
// guard before the engine's move leaves. Nothing here knows a protocol: each
// protocol sorts its own commands into the three kinds below, and both call
// the same guard.
#pragma once

#include "search/thread.h"

// what a command arriving during a search does
enum ARRIVAL {
    ACT_NOW,        // runs inside the search's input poll
    CHANGES_GAME,   // ends the search at once, its move is dropped; runs after it
    WAITS,          // runs, in the order it came, once the search has ended
};

namespace control {

// A search is about to start on `root` (the game position, or the game
// position plus the expected move when pondering): remember which game that
// is, and forget earlier changes unless one is still waiting to run.
void search_starts(const POSITION& root);
// The game has changed, or a command that changes it is waiting: a running
// search stops, and no move it finds is ever announced.
void game_changed();
// how many changes of the game there have been: a plan made for the game
// as it was holds while this stays the same
u64 changes();
// the running (or last) search belongs to a game that has changed since
bool stale();
// The last guard: the game position is still the one searched (same key and
// history), nothing changed it meanwhile, and `move` is legal in it; the
// move is then completed as the game position's move generator makes it.
bool may_announce(u32& move);
// key of a position together with the moves that led to it
u64 game_fingerprint(const POSITION& p);

// The queue of commands that wait for the search to end.
// null-terminated tokens of one command and the rest of its line; `changes`
// when the command changes the game
void defer(char** tokens, bool changes);
bool has_deferred();
// A command that changes the game is waiting: no search may start before it.
bool change_waiting();
// Runs the queue front to back through `run` (the protocol's interpreter);
// commands it queues meanwhile run too. False when `run` said stop.
bool run_deferred(bool (*run)(char** tokens));

// Commands for the search that is about to start (a status request that
// waited behind the commands that start it): its first input poll runs them.
void hand_to_next_search(const char* command);
bool run_handed(bool (*run)(char** tokens));

}  // namespace control
