// The pieces of the command interpreter: every command is one handler; the
// table that orders them is in driver/commands.cpp.
#pragma once

#include "search/run.h"
#include "search/thread.h"

// what one command leaves for the step that follows it
struct PARSE_STATE {
    bool play_now = false;       // a legal move, "go" or "analyze": think now
    bool move_entered = false;   // the command was a move (legal or not)
    u32 entered = 0;             // the move made, 0 if it was refused
};

enum OUTCOME { GO_ON, RETURN_TRUE, RETURN_FALSE };

// t[0] is the command word, t[1]... what follows it (null-terminated);
// `used` comes in as 1 and leaves as the number of tokens consumed
typedef OUTCOME (*HANDLER)(char** t, int& used, PARSE_STATE& st);

// true when t[1] ... t[n] are all present
inline bool has_args(char** t, int n) {
    for (int i = 1; i <= n; i++)
        if (!t[i]) return false;
    return true;
}
// Arguments are checked before anything changes. Each reader takes t[k];
// when it is unusable it prints "Error (bad value): <command> <argument>"
// and returns false.
bool bad_value(char** t, int k);
// a whole integer in [low, high]
bool int_value(char** t, int k, long long low, long long high, int& out);
// a whole decimal number in [low, high]
bool real_value(char** t, int k, double low, double high, double& out);
// on/off, also as 1/0
bool switch_value(char** t, int k, bool& out);
// a command missing its argument: report it and consume the rest
OUTCOME missing_argument(char** t, int& used);
// the rest of the token list, from t[1]
int rest_of(char** t);

// position and show commands (commands.cpp)
OUTCOME on_protover(char**, int&, PARSE_STATE&);
OUTCOME on_xboard(char**, int&, PARSE_STATE&);
OUTCOME on_ping(char**, int&, PARSE_STATE&);
OUTCOME on_post(char**, int&, PARSE_STATE&);
OUTCOME on_nopost(char**, int&, PARSE_STATE&);
OUTCOME on_nothing(char**, int&, PARSE_STATE&);
OUTCOME on_xboard(char**, int&, PARSE_STATE&);
OUTCOME on_uci(char**, int&, PARSE_STATE&);
// the hply a FEN's counters give, or -1 when they are unusable
int fen_hply(const char* fen);
OUTCOME on_nothing2(char**, int&, PARSE_STATE&);
OUTCOME on_name(char**, int&, PARSE_STATE&);
OUTCOME on_force(char**, int&, PARSE_STATE&);
OUTCOME on_quit(char**, int&, PARSE_STATE&);
OUTCOME on_new(char**, int&, PARSE_STATE&);
OUTCOME on_setboard(char**, int&, PARSE_STATE&);
OUTCOME on_variant(char**, int&, PARSE_STATE&);
OUTCOME on_go(char**, int&, PARSE_STATE&);
OUTCOME on_help(char**, int&, PARSE_STATE&);
OUTCOME on_d(char**, int&, PARSE_STATE&);
OUTCOME on_mirror(char**, int&, PARSE_STATE&);

// clock (clock.cpp)
OUTCOME on_st(char**, int&, PARSE_STATE&);
OUTCOME on_sd(char**, int&, PARSE_STATE&);
OUTCOME on_level(char**, int&, PARSE_STATE&);
OUTCOME on_time(char**, int&, PARSE_STATE&);
OUTCOME on_otim(char**, int&, PARSE_STATE&);

// game end (game.cpp)
OUTCOME on_result(char**, int&, PARSE_STATE&);

// move entry and take-back (entry.cpp)
OUTCOME on_undo(char**, int&, PARSE_STATE&);
OUTCOME on_remove(char**, int&, PARSE_STATE&);
OUTCOME on_history(char**, int&, PARSE_STATE&);
OUTCOME on_moves(char**, int&, PARSE_STATE&);
OUTCOME on_move(char**, int&, PARSE_STATE&);
// the text has the shape of a coordinate move: [a-h][1-8][a-h][1-8][qrbn]?, any
// case, or is O-O / O-O-O (0-0 / 0-0-0)
bool coordinate_move(const char* text);
// Chess960 on or off, castling written as `castle_text` says (a CASTLE_TEXT)
void set_chess960(bool on, int castle_text);
// the text is a legal move of the game position
bool entered_move_legal(const char* text);
// the legal move of the game position a coordinate text names, or 0
u32 legal_move(const char* text);

// options (options.cpp)
OUTCOME on_egtpath(char**, int&, PARSE_STATE&);
OUTCOME on_memory(char**, int&, PARSE_STATE&);
OUTCOME on_build(char**, int&, PARSE_STATE&);
OUTCOME on_merge(char**, int&, PARSE_STATE&);

// root moves left out of an analysis (exclude.cpp)
OUTCOME on_exclude(char**, int&, PARSE_STATE&);
OUTCOME on_include(char**, int&, PARSE_STATE&);
// the analysis about to start searches only the moves not excluded
void restrict_analysis_root(SEARCH_LIMITS& limits);
OUTCOME on_perft(char**, int&, PARSE_STATE&);
OUTCOME on_bench(char**, int&, PARSE_STATE&);
OUTCOME on_score(char**, int&, PARSE_STATE&);
OUTCOME on_runeval(char**, int&, PARSE_STATE&);
OUTCOME on_runsearch(char**, int&, PARSE_STATE&);
// playing, pondering, analysing (play.cpp)
OUTCOME on_move_now(char**, int&, PARSE_STATE&);
OUTCOME on_stat(char**, int&, PARSE_STATE&);
OUTCOME on_hard(char**, int&, PARSE_STATE&);
OUTCOME on_easy(char**, int&, PARSE_STATE&);
OUTCOME on_exit(char**, int&, PARSE_STATE&);
OUTCOME on_analyze(char**, int&, PARSE_STATE&);
// a move entered while pondering: true lets the running search go on
bool ponder_rule(u32 entered);
// the engine's turn: think, play, maybe ponder
void move_loop();
// analysis mode: true when parse_commands must return true now
bool analysis_loop();
// Between input lines: the commands that waited for a search run, then the
// search they interrupted (pondering, the engine's turn, the analysis) goes
// on when the game still allows it. False means stop.
bool run_waiting_commands();
// the search a command asked for starts once the waiting commands have run
void start_later();
// a search is to start once the waiting commands have run
bool start_pending();
