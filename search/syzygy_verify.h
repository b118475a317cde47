// Checks made on a Syzygy table before the engine lets the library map it.
// The library trusts its files: a damaged body sends it reading outside the
// file, and the process dies. So a table whose name is on the published list
// must end in its published 16-byte checksum, and every table is first
// probed by a forked child over positions that reach every part of it; a
// child that dies or finds an answer that cannot be true refuses the table.
// Verdicts are kept by path, size and modification time in the user's cache
// folder, so later starts check only new or changed files.
#pragma once

#include <string>
#include <vector>

// "" when the file's last 16 bytes are the published checksum of `file_name`
// ("KQvKR.rtbw") or the name is not on the list; else why not
std::string syzygy_checksum_problem(const std::string& path, const std::string& file_name);

// the published checksum of a table file name in 32 hex digits, "" if unlisted
std::string syzygy_published_checksum(const std::string& file_name);

struct SYZYGY_CANDIDATE {
    std::string name;         // "KQvKR"
    std::string wdl, dtz;     // paths; dtz may be empty
    std::vector<int> codes;   // the men in the file format's codes, White's first
    bool wdl_ok = false, dtz_ok = false;   // set by syzygy_verify_tables
};

// Fills wdl_ok and dtz_ok of every candidate: from the cache where a file is
// known, else by probing it in a child. Prints one line for each refused file.
// Smaller tables are checked first and the child sees only tables already
// passed, so a damaged table is never blamed on another.
void syzygy_verify_tables(std::vector<SYZYGY_CANDIDATE>& tables);

// the file verdicts are kept in: $XDG_CACHE_HOME/korvane/ or ~/.cache/korvane/
std::string syzygy_verdict_file();
