// Runs the real engine binary in a temporary folder and talks to it through
// its standard input and output, the way a front end does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// A scratch working folder with a korvane.ini and a log/ folder, removed afterwards.
class TempDir {
public:
    explicit TempDir(const std::string& ini = "", bool with_ini = true, bool with_log = true) {
        char tmpl[] = "/tmp/korvane-e2e-XXXXXX";
        char* p = mkdtemp(tmpl);
        if (!p) throw std::runtime_error("mkdtemp failed");
        path_ = p;
        if (with_log) fs::create_directory(path_ / "log");
        if (with_ini) write("korvane.ini", ini);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return fs::exists(path_ / name); }
    std::vector<std::string> logs() const {
        std::vector<std::string> out;
        if (!fs::exists(path_ / "log")) return out;
        for (auto& e : fs::directory_iterator(path_ / "log")) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // every log number taken, log417.txt the oldest by an hour
    void fill_log_numbers() const {
        char name[32];
        for (int i = 0; i < 1000; i++) {
            snprintf(name, sizeof name, "log/log%03d.txt", i);
            write(name, "old");
        }
        const auto oldest = path_ / "log/log417.txt";
        fs::last_write_time(oldest, fs::last_write_time(oldest) - std::chrono::hours(1));
    }

private:
    fs::path path_;
};

class Engine {
public:
    // `env`: NAME=value settings for the engine's environment. Unless one of
    // them sets it, XDG_CONFIG_HOME points into `dir`, so a korvane.ini of
    // the user running the tests is never read.
    explicit Engine(const std::string& dir, const std::vector<std::string>& args = {},
                    const std::string& binary = KORVANE_BINARY, const std::vector<std::string>& env = {}) {
        int in_pipe[2], out_pipe[2];
        if (pipe(in_pipe) || pipe(out_pipe)) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(in_pipe[0], 0);
            dup2(out_pipe[1], 1);
            dup2(out_pipe[1], 2);
            close(in_pipe[0]); close(in_pipe[1]); close(out_pipe[0]); close(out_pipe[1]);
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("XDG_CONFIG_HOME", (dir + "/.no-config").c_str(), 1);
            for (const std::string& e : env) {
                const size_t eq = e.find('=');
                if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(binary.c_str()));
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(in_pipe[0]);
        close(out_pipe[1]);
        to_ = in_pipe[1];
        from_ = out_pipe[0];
        signal(SIGPIPE, SIG_IGN);
    }
    ~Engine() {
        if (to_ >= 0) close(to_);
        if (pid_ > 0 && !exited_) {
            // give it a moment to leave on its own after stdin closes
            for (int i = 0; i < 50 && !exited_; i++) {
                if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
                else usleep(10000);
            }
            if (!exited_) { kill(pid_, SIGKILL); waitpid(pid_, &status_, 0); }
        }
        if (from_ >= 0) close(from_);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void send(const std::string& line) {
        std::string s = line + "\n";
        const char* p = s.data();
        size_t left = s.size();
        while (left > 0) {
            ssize_t n = write(to_, p, left);
            if (n <= 0) return;
            p += n;
            left -= size_t(n);
        }
    }
    void close_input() { if (to_ >= 0) { close(to_); to_ = -1; } }

    // Next output line, or nothing when none comes within the time or output ends.
    std::optional<std::string> line(int timeout_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            auto pos = buf_.find('\n');
            if (pos != std::string::npos) {
                std::string l = buf_.substr(0, pos);
                buf_.erase(0, pos + 1);
                if (!l.empty() && l.back() == '\r') l.pop_back();
                seen_.push_back(l);
                return l;
            }
            if (eof_) {
                if (buf_.empty()) return std::nullopt;
                std::string l = buf_;
                buf_.clear();
                seen_.push_back(l);
                return l;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd pfd{from_, POLLIN, 0};
            int r = poll(&pfd, 1, int(left));
            if (r <= 0) continue;
            char tmp[4096];
            ssize_t n = read(from_, tmp, sizeof tmp);
            if (n <= 0) eof_ = true;
            else buf_.append(tmp, size_t(n));
        }
    }

    // Reads lines until one matches; returns it, or nothing on time-out / end of output.
    std::optional<std::string> wait_for(const std::function<bool(const std::string&)>& match,
                                        int timeout_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            auto l = line(int(left));
            if (!l) return std::nullopt;
            if (match(*l)) return l;
        }
    }
    std::optional<std::string> wait_for_prefix(const std::string& prefix, int timeout_ms = 10000) {
        return wait_for([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, timeout_ms);
    }

    // The lines printed before the line `last` (uciok, readyok), or nothing
    // when it does not come within the time.
    std::optional<std::vector<std::string>> lines_until(const std::string& last, int timeout_ms = 10000) {
        std::vector<std::string> out;
        while (auto l = line(timeout_ms)) {
            if (*l == last) return out;
            out.push_back(*l);
        }
        return std::nullopt;
    }

    // Lines printed until output has been quiet for quiet_ms (or ended).
    std::vector<std::string> drain(int quiet_ms = 300) {
        std::vector<std::string> out;
        while (auto l = line(quiet_ms)) out.push_back(*l);
        return out;
    }

    // Sends a command followed by a marker the engine cannot know, and returns
    // every line printed before the marker's error line: a reliable way to
    // collect one command's whole answer.
    std::vector<std::string> ask(const std::string& command, int timeout_ms = 10000) {
        static int counter = 0;
        std::string marker = "zzmarker" + std::to_string(++counter);
        send(command);
        send(marker);
        std::vector<std::string> out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            auto l = line(int(left));
            if (!l) break;
            if (l->find(marker) != std::string::npos) break;
            out.push_back(*l);
        }
        return out;
    }

    // Exit status once the process ends, or -1 on time-out.
    int wait_exit(int timeout_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!exited_) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) { exited_ = true; break; }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            usleep(5000);
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

    const std::vector<std::string>& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buf_;
    bool eof_ = false;
    bool exited_ = false;
    int status_ = 0;
    std::vector<std::string> seen_;
};

}  // namespace e2e
