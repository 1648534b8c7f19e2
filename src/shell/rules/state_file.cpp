#include "shell/rules/state_file.h"

#include <cerrno>
#include <cstdio>
#ifndef _WIN32
#include <filesystem>
#endif
#ifdef _WIN32
#include <direct.h>
#include <wchar.h>
#endif
#include <memory>
#include <optional>
#include <system_error>

namespace vanto::shell {
namespace {

constexpr std::string_view kFirstLine = "vanto-state 1";
constexpr std::string_view kLastLine = "end";

// The next line of `text` from `position`, without its line feed; nothing
// when no line feed ends it.
std::optional<std::string_view> take_line(std::string_view text, std::size_t& position) {
    const std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(position, end - position);
    position = end + 1;
    return line;
}

// C's streams, not iostreams: a statically linked executable would carry the
// whole of the iostreams' locale machinery for this one small file.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_file(const NativePath& file, bool for_writing) {
#ifdef _WIN32
    return FilePtr(::_wfopen(file.c_str(), for_writing ? L"wb" : L"rb"));
#else
    return FilePtr(std::fopen(file.c_str(), for_writing ? "wb" : "rb"));
#endif
}

#ifdef _WIN32
// The Windows executable is linked statically: std::filesystem's operations
// would bring its code-page conversions, and with them the iostreams' locale
// machinery, for a folder and a rename. The C runtime's wide calls do the same.
bool make_folders(const std::wstring& folder) {
    // Each folder on the way; those that exist already, or that cannot be
    // made (a drive, a network share's root), are passed over.
    for (std::size_t at = folder.find_first_of(L"\\/", 1); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1)) {
        (void)::_wmkdir(folder.substr(0, at).c_str());
    }
    return ::_wmkdir(folder.c_str()) == 0 || errno == EEXIST;
}

bool replace_file(const std::wstring& from, const std::wstring& to) {
    // The runtime's rename does not replace: the old file goes first, and a
    // reader that finds only the new one takes that (read_state_file).
    if (::_wremove(to.c_str()) != 0 && errno != ENOENT) return false;
    return ::_wrename(from.c_str(), to.c_str()) == 0;
}
#endif

StateEntries read_whole_file(const NativePath& file) {
    const FilePtr in = open_file(file, false);
    if (!in) return {};
    std::string text(kMaxStateFileBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in.get()));
    if (std::ferror(in.get())) return {};
    return parse_state_text(text);
}

NativePath temporary_of(const NativePath& file) {
    NativePath name = file;
    for (const char c : std::string_view(".new")) name.push_back(static_cast<NativePath::value_type>(c));
    return name;
}

}  // namespace

bool is_state_name(std::string_view name) {
    if (name.empty() || name.size() > 256) return false;
    for (const char c : name) {
        if (c <= ' ' || c > '~' || c == '=') return false;
    }
    return true;
}

bool is_state_value(std::string_view value) {
    return value.size() <= 4096 && value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

StateEntries parse_state_text(std::string_view text) {
    if (text.size() > kMaxStateFileBytes) return {};
    std::size_t position = 0;
    if (take_line(text, position) != kFirstLine) return {};
    StateEntries entries;
    while (auto line = take_line(text, position)) {
        if (*line == kLastLine) {
            // Anything after the last line means the text is not ours.
            if (position != text.size()) return {};
            return entries;
        }
        const std::size_t equals = line->find('=');
        if (equals == std::string_view::npos) return {};
        const std::string_view name = line->substr(0, equals);
        const std::string_view value = line->substr(equals + 1);
        if (!is_state_name(name) || !is_state_value(value) || entries.size() >= kMaxStateEntries) return {};
        entries.insert_or_assign(std::string(name), std::string(value));
    }
    return {};
}

std::string state_text(const StateEntries& entries) {
    std::string text(kFirstLine);
    text += '\n';
    std::size_t written = 0;
    for (const auto& [name, value] : entries) {
        if (!is_state_name(name) || !is_state_value(value) || written == kMaxStateEntries) continue;
        const std::size_t line = name.size() + value.size() + 2;
        if (text.size() + line + kLastLine.size() + 1 > kMaxStateFileBytes) break;
        text.append(name).append(1, '=').append(value).append(1, '\n');
        ++written;
    }
    text.append(kLastLine).append(1, '\n');
    return text;
}

StateEntries read_state_file(const NativePath& file) {
    StateEntries entries = read_whole_file(file);
#ifdef _WIN32
    // A write that ended between taking the old file away and renaming the
    // new one leaves the new one whole.
    if (entries.empty()) entries = read_whole_file(temporary_of(file));
#endif
    return entries;
}

Result<void> write_state_file(const NativePath& file, const StateEntries& entries) {
    const NativePath temporary = temporary_of(file);
#ifdef _WIN32
    const std::wstring& native = file;
    const std::size_t slash = native.find_last_of(L"\\/");
    if (slash != std::wstring::npos && !make_folders(native.substr(0, slash))) {
        return make_error("cannot make the state file's folder");
    }
#else
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::filesystem::create_directories(folder, error);
    if (error) return make_error("cannot make the folder " + folder.string() + ": " + error.message());
#endif
    const std::string text = state_text(entries);
    {
        FilePtr out = open_file(temporary, true);
        if (!out) return make_error("cannot write the state file");
        const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
        // Closing flushes: a failed flush is a failed write.
        const bool closed = std::fclose(out.release()) == 0;
        if (!written || !closed) {
#ifdef _WIN32
            (void)::_wremove(temporary.c_str());
#else
            std::filesystem::remove(temporary, error);
#endif
            return make_error("cannot write the state file");
        }
    }
#ifdef _WIN32
    if (!replace_file(temporary, native)) return make_error("cannot replace the state file");
#else
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return make_error("cannot replace " + file + ": " + error.message());
    }
#endif
    return success();
}

}  // namespace vanto::shell
