// The state file's reads and writes with POSIX calls (shell/rules/state_file.h):
// open(2) can refuse a link (O_NOFOLLOW) and create only a file that was not
// there (O_EXCL), which a C stream cannot.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/rules/state_file.h"

namespace vanto::shell {
namespace {

// A few tries under fresh names before a write gives up; a name is taken only
// when a write of the same process in the same nanosecond, or a planted file,
// holds it already.
constexpr int kTemporaryNameAttempts = 8;

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (descriptor_ >= 0) (void)::close(descriptor_);
    }
    int get() const noexcept { return descriptor_; }
    explicit operator bool() const noexcept { return descriptor_ >= 0; }
    // Closing reports the write-back errors a write did not: a failed close is a failed write.
    bool close() noexcept {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

std::uint64_t unique_number(int attempt) {
    timespec now{};
    (void)::clock_gettime(CLOCK_REALTIME, &now);
    const auto process = static_cast<std::uint64_t>(::getpid());
    const auto nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U + static_cast<std::uint64_t>(now.tv_nsec);
    return (process << 40) ^ nanoseconds ^ (static_cast<std::uint64_t>(attempt) << 36);
}

bool write_all(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

std::string error_text(int error) { return std::system_category().message(error); }

}  // namespace

StateEntries read_state_file(const NativePath& file) {
    const FileDescriptor in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!in) return {};
    // A regular file only: not a folder, a pipe or a device someone put there.
    struct stat status {};
    if (::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    std::string text(kMaxStateFileBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t count = ::read(in.get(), text.data() + length, text.size() - length);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {};
        if (count == 0) break;
        length += static_cast<std::size_t>(count);
    }
    text.resize(length);
    return parse_state_text(text);
}

Result<void> write_state_file(const NativePath& file, const StateEntries& entries) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::filesystem::create_directories(folder, error);
    if (error) return make_error("cannot make the folder " + folder.string() + ": " + error.message());

    NativePath temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && descriptor < 0; ++attempt) {
        temporary = state_temporary_of(file, unique_number(attempt));
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EEXIST) {
            return make_error("cannot create " + temporary + ": " + error_text(errno));
        }
    }
    if (descriptor < 0) return make_error("cannot create a temporary beside " + file + ": every name tried is taken");
    FileDescriptor out(descriptor);
    const bool written = write_all(out.get(), state_text(entries));
    if (!out.close() || !written) {
        const int cause = errno;
        (void)::unlink(temporary.c_str());
        return make_error("cannot write " + temporary + ": " + error_text(cause));
    }
    // rename(2) replaces the name, never what a link there points to.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int cause = errno;
        (void)::unlink(temporary.c_str());
        return make_error("cannot replace " + file + ": " + error_text(cause));
    }
    return success();
}

}  // namespace vanto::shell
