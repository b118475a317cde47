// Every evaluation term as text: one term a line, "NAME value" or
// "NAME mid end", a table as its numbers on the name's line or on the rows
// below it; '#' starts a comment. Terms a file leaves out keep their
// built-in values, so a file holds only what it changes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"

// Reads a weights file. Every bad line gives one message (without the
// "Error" frame), naming the file as `label` (default: its path); with any
// message nothing changes.
std::vector<std::string> weights_load(const char* file, const char* label = nullptr);
// The same from text already in memory; `where` names it in the messages.
std::vector<std::string> weights_parse(const std::string& text, const char* where);
// The built-in values of every term.
void weights_reset();
// Every term with its current value, in the form weights_load reads.
void weights_write(FILE* out);
bool weights_save(const char* file);
// After a change: the piece-square table and the piece-square sums of a
// position that was set up under the old values. Caches are the caller's.
void weights_changed(POSITION& position);
