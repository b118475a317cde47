// Every setting once: its console and korvane.ini command, its UCI option,
// what values it takes, its default and help line, and what setting it does.
// The console command, the xboard option lines, the UCI option lines and
// "help" are all made from this table.
#pragma once

#include <string>
#include <vector>

#include "driver/interp.h"

enum SETTING_KIND {
    SPIN,     // a whole number in [low, high]
    CHECK,    // on or off (also 1/0, true/false)
    COMBO,    // one word of `choices` (or its place in the list, from 0)
    BUTTON,   // no value: an action
    TEXT,     // one word: a file or a folder
};

// who lists the setting: the prompt always takes it
enum SETTING_SHOWN {
    SHOW_XBOARD = 1,   // in xboard's option lines
    SHOW_UCI = 2,      // in UCI's option lines
    SHOW_PLAYER = SHOW_XBOARD | SHOW_UCI,
    SHOW_TUNING = 4,   // in both, only with "tuning_options on" (search knobs)
    SHOW_CONSOLE = 0,  // the prompt and korvane.ini only
};

struct SETTING {
    const char* name;       // console and korvane.ini command, xboard option
    const char* uci_name;   // UCI option
    SETTING_KIND kind;
    int low, high;          // SPIN
    const char* choices;    // COMBO: words separated by blanks
    const char* default_value;   // as an empty korvane.ini leaves it, in console form
    const char* values;     // what help shows for the value, e.g. "<MB>"
    const char* help;
    int shown;              // SETTING_SHOWN bits
    // the value now, in console form (CHECK: "on"/"off")
    std::string (*current)();
    // Takes a value already checked: SPIN digits, CHECK "1"/"0", COMBO the
    // word of `choices`, TEXT as given; BUTTON "". False when refused, after
    // one error line of its own.
    bool (*set)(const std::string& value);
    // SPIN: reads the text instead of the plain number in [low, high]
    bool (*read)(const char* text, long long& out) = nullptr;
};

extern const SETTING settings[];
extern const int setting_count;

const SETTING* find_setting(const char* name);
// by UCI name, case ignored
const SETTING* find_uci_setting(const char* name);

// The value `text` means for the setting, in the form its setter takes;
// false when it means none.
bool setting_value(const SETTING& s, const char* text, std::string& value);

// the console command of every setting (t[0] names it)
OUTCOME on_setting(char** t, int& used, PARSE_STATE& st);
// UCI "setoption": the option's value as text ("" for a button); errors
// name the option as the front end does
void set_uci_option(const char* name, const std::string& value, bool has_value);

// the option lines of each protocol, with the current values
std::vector<std::string> xboard_option_lines();
std::vector<std::string> uci_option_lines();
// "help" lines of the settings
std::string settings_help();

// the front ends list the search knobs too
extern bool tuning_options;
// lines of an analysis and of every UCI search
extern int multi_pv;
// UCI score lines carry the chances of a win, a draw and a loss
extern bool show_wdl;
// a playing level: its rating, and the seed of its chance (0: new at each start)
extern bool limit_strength;
extern int level_elo;
extern int level_seed;

// xboard "memory N": N MB shared between the hash tables of every thread;
// kept, so a change of threads shares the same total again
void share_memory(int mb);
