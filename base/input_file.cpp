/*
 * Opens first and judges afterwards: fstat looks at the descriptor already held, so the file
 * examined is the file later read. A refusal travels as text in `why`, which input_file_problem
 * joins with the path for a report.
 */
#include "base/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

std::string error_words(int err) {
    std::string text = strerror(err);
    if (!text.empty()) text[0] = char(tolower((unsigned char)text[0]));
    return text;
}

std::string input_file_problem(const std::string& path, const std::string& why) {
    static const std::string unreadable = "cannot be read: ";
    // The path moves inside the phrase: "cannot be read: permission denied" for a.epd becomes
    // "cannot read a.epd: permission denied".
    if (why.rfind(unreadable, 0) == 0) return "cannot read " + path + ": " + why.substr(unreadable.size());
    return path + " " + why;
}

FILE* open_input_file(const char* path, const char* mode, long long max_bytes, std::string& why) {
    why.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT ? "is missing" : "cannot be read: " + error_words(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) why = "cannot be read: " + error_words(errno);
    else if (S_ISDIR(st.st_mode)) why = "is a folder";
    else if (S_ISFIFO(st.st_mode)) why = "is a FIFO";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) why = "is a device";
    else if (!S_ISREG(st.st_mode)) why = "is not a regular file";
    else if (max_bytes >= 0 && st.st_size > max_bytes) why = "is larger than " + std::to_string(max_bytes) + " bytes";
    if (!why.empty()) {
        close(fd);
        return nullptr;
    }
    // Only the open needed O_NONBLOCK; the other status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) {
        // errno is read before close can change it; a failed fdopen leaves the descriptor to be
        // closed here.
        why = "cannot be read: " + error_words(errno);
        close(fd);
    }
    return f;
}
