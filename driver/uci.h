// The UCI session: chosen by the word "uci", it keeps the session for good.
#pragma once

// "uci" as the session's first protocol word: switch over and shake hands
void uci_start();
// one input line in UCI mode while no search runs; false: the session ends
bool uci_line(char* line);
// one input line read during a UCI search; false: the search stops
bool uci_poll_line(char* line);
