// Where the engine finds korvane.ini when it is started from any folder, and
// how the paths written in that file are read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/io.h"

std::string config_folder;

namespace {

// A file that is there but cannot be read is still the one meant: it is
// reported, not passed over for another folder's.
bool present(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string installed_data_folder() {
    // the data folder sits at a fixed place relative to the binary, so an
    // installed tree can be moved as a whole
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string path(exe, size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    const std::filesystem::path data = path.substr(0, slash + 1) + KORVANE_DATA_FROM_BINARY;
    return with_slash(data.lexically_normal().string());
}

std::string user_config_folder() {
    // the XDG rule: only an absolute XDG_CONFIG_HOME counts
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return with_slash(xdg) + "korvane/";
    const char* home = getenv("HOME");
    if (home && home[0]) return with_slash(home) + ".config/korvane/";
    return "";
}

bool find_config(std::string& path, std::string& folder, std::string& looked) {
    struct PLACE {
        std::string folder;  // as the ini's relative paths are read: "" is the working folder
        std::string shown;
    };
    std::vector<PLACE> places;
    char cwd[PATH_MAX];
    places.push_back({"", getcwd(cwd, sizeof cwd) ? with_slash(cwd) : "./"});
    const std::string user = user_config_folder();
    if (!user.empty()) places.push_back({user, user});
    const std::string data = installed_data_folder();
    if (!data.empty()) places.push_back({data, data});

    looked.clear();
    for (const PLACE& p : places) {
        const std::string candidate = p.folder + "korvane.ini";
        if (present(candidate)) {
            path = candidate;
            folder = p.folder;
            return true;
        }
        if (!looked.empty()) looked += ", ";
        looked += p.shown + "korvane.ini";
    }
    return false;
}

std::string in_config_folder(const char* path) {
    if (config_folder.empty() || !path || path[0] == '/') return path ? path : "";
    std::string p = path;
    if (p.rfind("./", 0) == 0) p.erase(0, 2);
    return config_folder + p;
}
