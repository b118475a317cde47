// Splitting a line into words.
#pragma once

// tokens has room for `capacity` entries: at most capacity - 2 tokens are
// kept, then the null entry, and the caller may store a second null after it
int tokenize(char* text, char** tokens, const char* delimiters = " =\n\r\t", int capacity = 256);
