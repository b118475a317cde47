// Start-up in its fixed order, then the console loop.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "base/output.h"
#include "base/text.h"
#include "board/attack.h"
#include "search/thread.h"
#include "book/probe.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/interp.h"
#include "driver/io.h"
#include "driver/uci.h"
#include "eval/bitbase.h"
#include "search/hooks.h"
#include "search/processor.h"

// Runs a whole text (the configuration, the command line) as one token list,
// as if it were one very long command line.
static bool run_text(std::string text) {
    std::vector<char*> tokens(text.size() + 3);
    const int n = tokenize(text.data(), tokens.data(), " =\n\r\t", int(tokens.size()));
    tokens[n] = nullptr;
    return parse_commands(tokens.data());
}

enum CONFIG { CONFIG_READ, CONFIG_MISSING, CONFIG_UNREADABLE };

// far more than any set of settings needs: a line holds at most 255 characters
constexpr long long MAX_CONFIG_BYTES = 1 << 20;

// The configuration file, line by line: each line is one command line, as if
// typed, so a command that takes the rest of its line ("name", "build") never
// reaches into the next one. Lines the console would refuse (too long, or
// holding a NUL byte that would cut them short) are refused here too, with
// their number, and the others still run.
static CONFIG read_config(const char* path, std::vector<std::string>& lines) {
    std::string why;
    FILE* f = open_input_file(path, "r", MAX_CONFIG_BYTES, why);
    if (!f) {
        if (why == "is missing") return CONFIG_MISSING;
        print("Error (no settings read): %s\n", input_file_problem(path, why).c_str());
        return CONFIG_UNREADABLE;
    }
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t n;
    for (int number = 1; (n = getline(&line, &capacity, f)) != -1; number++) {
        size_t len = size_t(n);
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) len--;
        if (memchr(line, 0, len)) {
            print("Error (NUL byte, line skipped): %s line %d\n", path, number);
            continue;
        }
        if (len > MAX_LINE - 1) {
            print("Error (line too long, more than %d characters, line skipped): %s line %d\n", MAX_LINE - 1, path,
                  number);
            continue;
        }
        if (len == 0 || line[0] == '/' || line[0] == '#') continue;
        lines.emplace_back(line, len);
    }
    if (ferror(f)) print("Error (cannot read configuration file): %s: %s\n", path, error_text(errno).c_str());
    free(line);
    fclose(f);
    return CONFIG_READ;
}

// false when a line asked to stop
static bool run_config(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        char buffer[MAX_LINE];
        snprintf(buffer, sizeof buffer, "%s", line.c_str());
        char* commands[MAX_TOKENS];
        const int n = tokenize(buffer, commands);
        commands[n] = nullptr;
        if (!parse_commands(commands)) return false;
    }
    return true;
}

// --help and --version answer before any file is opened or made; every
// other argument is a command
static void answer_and_exit(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--version")) {
            printf("Korvane %s\n", VERSION);
            exit(0);
        }
        if (!strcmp(argv[i], "--help")) {
            printf("Usage: korvane [COMMAND [ARGUMENT...]]...\n"
                   "       korvane bench [DEPTH]\n"
                   "Korvane %s, a chess engine for xboard/WinBoard (protocol 2) and UCI front\n"
                   "ends and the console; the first of \"xboard\" or \"uci\" it reads decides the\n"
                   "protocol. The arguments are commands, run after korvane.ini, e.g.\n"
                   "korvane ht 128 mt auto. Type \"help\" at its prompt for the commands.\n"
                   "\"korvane bench\" prints the signature of fixed-depth searches (Bench: N) and\n"
                   "the speed, reading no korvane.ini, and exits.\n"
                   "\n"
                   "  --help     print this text and exit\n"
                   "  --version  print the version and exit\n"
                   "\n"
                   "korvane.ini is read from the first of these folders:\n"
                   "  the working folder\n"
                   "  %s\n"
                   "  %s\n"
                   "Relative paths in it (egbb_path) and book.dat are read from its folder;\n"
                   "logging writes to ./log/ when that folder exists. See man korvane.\n",
                   VERSION, user_config_folder().empty() ? "$XDG_CONFIG_HOME/korvane/" : user_config_folder().c_str(),
                   installed_data_folder().c_str());
            exit(0);
        }
    }
}

int main(int argc, char** argv) {
    answer_and_exit(argc, argv);
    init_io();
    // the reader starts at once: a search the configuration starts reads input too
    start_reader();
    // analysis shows what the search thinks, never the book
    search_hooks.book_move = [](SEARCHER& root) {
        return SEARCHER::analysis_mode ? 0u : root_book_move(root.pos, root.pstack->move_st, root.pstack->count);
    };

    init_processors();
    egbb_is_loaded = 0;

    initmagicmoves();
    init_in_between();

    pre_calculate();
    game.set_board(start_fen);

    game.play(black);
    SEARCHER::pv_print_style = 0;
    game.resign_value = 600;
    game.resign_count = 0;

    // the benchmark reads no file: the same count in any folder, on any machine
    if (argc >= 2 && !strcmp(argv[1], "bench")) {
        int depth = BENCH_DEPTH;
        if (argc >= 3) {
            char* end;
            const long d = strtol(argv[2], &end, 10);
            if (*end || d < 1 || d >= 64) {
                print("Error (bad value): bench %s\n", argv[2]);
                end_program(1);
            }
            depth = int(d);
        }
        cmd_bench(depth);
        end_program(0);
    }

    std::string config_file, folder, looked;
    if (!find_config(config_file, folder, looked)) {
        print("Korvane.ini not found! Looked for %s\n", looked.c_str());
        print("Start korvane in a folder with one, or put one in %s (see man korvane).\n",
              user_config_folder().empty() ? "$XDG_CONFIG_HOME/korvane/" : user_config_folder().c_str());
        end_program(1);
    }
    load_book(folder);

    std::vector<std::string> config;
    if (read_config(config_file.c_str(), config) == CONFIG_MISSING) {
        print("Korvane.ini not found!\n");
        end_program(1);
    }
    config_folder = folder;
    const bool go_on = run_config(config);
    config_folder.clear();
    if (!go_on) end_program(0);

    egbb_loader_started = true;
    start_egbb_loader();
    wait_for_egbb_loader();

    std::string command_line;
    for (int i = 1; i < argc; i++) {
        command_line += ' ';
        command_line += argv[i];
    }
    print_log("<COMMAND LINE>%s\n", command_line.c_str());
    if (!run_text(command_line)) end_program(0);

    print_log("==============================\n");

    command_loop();
    end_program(0);
}
