// The UCI session: chosen by the word "uci", it keeps the session for good.
#pragma once

struct SEARCH_REPORTER;

// "uci" as the session's first protocol word: switch over and shake hands
void uci_start();
// a search's lines as UCI info lines, its move as bestmove
extern const SEARCH_REPORTER uci_reporter;
// forgets what an earlier session left (an in-process driver's next session)
void uci_forget_session();
// false after a refused "position": "go" answers bestmove 0000
bool uci_position_usable();
// one input line in UCI mode while no search runs; false: the session ends
bool uci_line(char* line);
// one input line read during a UCI search; false: the search stops
bool uci_poll_line(char* line);
