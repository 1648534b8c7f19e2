#pragma once

// Starting the helper processes the tests drive: a command line, an
// environment and a working directory in, an exit status and the output out.

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vanto::test {

struct ChildSpec {
    std::vector<std::string> argv;
    std::map<std::string, std::optional<std::string>> env_changes;  // nullopt removes the variable
    std::string working_directory;                                  // empty: the test's own
};

// A running child. Its standard output is read line by line; standard error
// goes where the test's goes, so that a failing child explains itself.
class ChildProcess {
public:
    explicit ChildProcess(const ChildSpec& spec) {
        std::map<std::string, std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : spec.env_changes) {
            if (value) env[name] = *value; else env.erase(name);
        }
        std::vector<std::string> env_text;
        for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);

        std::vector<char*> argv;
        for (const auto& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : env_text) envp.push_back(entry.data());
        envp.push_back(nullptr);

        GError* error = nullptr;
        started_ = g_spawn_async_with_pipes(spec.working_directory.empty() ? nullptr : spec.working_directory.c_str(),
                                            argv.data(), envp.data(), static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
                                            &pid_, nullptr, &stdout_fd_, nullptr, &error);
        if (error) {
            start_error_ = error->message;
            g_error_free(error);
        }
    }
    ~ChildProcess() {
        if (started_ && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (stdout_fd_ >= 0) ::close(stdout_fd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    const std::string& start_error() const { return start_error_; }

    // The next line of standard output, without its line feed; nothing at the
    // end of output or once `limit` has passed.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd watch{stdout_fd_, POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(stdout_fd_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    void terminate() {
        if (started_ && !status_) ::kill(pid_, SIGTERM);
    }

    // The exit status, or -1 when the child was ended by a signal.
    int wait() {
        if (!status_) reap(0);
        return *status_;
    }

    // Whether the child has not ended yet; does not wait.
    bool running() {
        if (started_ && !status_) reap(WNOHANG);
        return started_ && !status_;
    }

private:
    void reap(int options) {
        int raw = 0;
        if (::waitpid(pid_, &raw, options) != pid_) return;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        g_spawn_close_pid(pid_);
    }

    bool started_ = false;
    std::string start_error_;
    GPid pid_ = 0;
    int stdout_fd_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

inline int run_to_end(const ChildSpec& spec) {
    ChildProcess child(spec);
    if (!child.started()) return -2;
    while (child.read_line()) {
    }
    return child.wait();
}

// A folder that is removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vanto-gtk-test-XXXXXX";
        path_ = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        if (!path_.empty()) run_to_end({{"rm", "-rf", "--", path_}, {}, {}});
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
    std::string text(contents, length);
    g_free(contents);
    return text;
}

inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace vanto::test
