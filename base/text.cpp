/*
 * Cuts a line into words in place with strtok_r; the count returned includes the closing null, so
 * an empty line gives 1.
 */
#include "base/text.h"

#include <cstring>

int tokenize(char* text, char** tokens, const char* delimiters, int capacity) {
    int n = 0;
    char* save = nullptr;
    for (char* t = strtok_r(text, delimiters, &save); t && n < capacity - 2;
         t = strtok_r(nullptr, delimiters, &save))
        tokens[n++] = t;
    tokens[n] = nullptr;
    return n + 1;
}
