// Start-up in its fixed order, then the console loop.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/attack.h"
#include "board/searcher.h"
#include "driver/commands.h"
#include "driver/io.h"
#include "smp/processor.h"

// Runs a whole text (the configuration, the command line) as one token list,
// as if it were one very long command line.
static bool run_text(std::string text) {
    std::vector<char*> tokens(text.size() + 3);
    const int n = tokenize(text.data(), tokens.data(), " =\n\r\t", int(tokens.size()));
    tokens[n] = nullptr;
    return parse_commands(tokens.data());
}

static bool read_config(std::string& text) {
    FILE* f = fopen("korvane.ini", "r");
    if (!f) return false;
    std::string line;
    for (int c = fgetc(f);; c = fgetc(f)) {
        if (c != EOF) line += char(c);
        if (c == '\n' || (c == EOF && !line.empty())) {
            if (line[0] != '/' && line[0] != '#' && line[0] != '\n') text += line;
            line.clear();
        }
        if (c == EOF) break;
    }
    fclose(f);
    return true;
}

int main(int argc, char** argv) {
    init_io();

    init_processors();
    SEARCHER::egbb_is_loaded = 0;

    initmagicmoves();
    init_in_between();

    searcher.pre_calculate();
    searcher.set_board(start_fen);

    SEARCHER::korvane = 1;
    SEARCHER::pv_print_style = 0;
    SEARCHER::resign_value = 600;
    SEARCHER::resign_count = 0;

    load_book();

    std::string config;
    if (!read_config(config)) {
        print("Korvane.ini not found!\n");
        end_program(0);
    }
    if (!run_text(config)) end_program(0);

    egbb_loader_started = true;
    start_egbb_loader();
    while (!egbb_thread_stoped) std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::string command_line;
    for (int i = 1; i < argc; i++) {
        command_line += ' ';
        command_line += argv[i];
    }
    print_log("<COMMAND LINE>%s\n", command_line.c_str());
    if (!run_text(command_line)) end_program(0);

    remove_log_file();
    print_log("==============================\n");

    static char buffer[MAX_LINE];
    char* commands[MAX_TOKENS];
    while (read_line(buffer)) {
        const int n = tokenize(buffer, commands);
        commands[n] = nullptr;
        if (!parse_commands(commands)) break;
    }
    end_program(0);
}
