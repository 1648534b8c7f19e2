// The state file's reads and writes with the Win32 file calls
// (shell/rules/state_file.h): CreateFileW can create only a file that was not
// there (CREATE_NEW) and open a reparse point itself instead of its target
// (FILE_FLAG_OPEN_REPARSE_POINT), which the C runtime's streams cannot.

#include <windows.h>

#include <algorithm>
#include <string>

#include "shell/rules/state_file.h"
#include "shell/win32/unique_handle.h"

namespace vanto::shell {
namespace {

// A few tries under fresh names before a write gives up; a name is taken only
// when a write of the same process at the same counter tick, or a planted
// file, holds it already.
constexpr int kTemporaryNameAttempts = 8;

// CreateFileW's failure is INVALID_HANDLE_VALUE, the kernel handle wrapper's is null.
win32::UniqueHandle file_handle(HANDLE handle) {
    return win32::UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::uint64_t unique_number(int attempt) {
    LARGE_INTEGER counter{};
    (void)::QueryPerformanceCounter(&counter);
    const auto process = static_cast<std::uint64_t>(::GetCurrentProcessId());
    return (process << 40) ^ static_cast<std::uint64_t>(counter.QuadPart) ^ (static_cast<std::uint64_t>(attempt) << 36);
}

bool is_folder_or_link(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// Each folder on the way; those that exist already, or that cannot be made
// (a drive, a network share's root), are passed over.
bool make_folders(const std::wstring& folder) {
    for (std::size_t at = folder.find_first_of(L"\\/", 1); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1)) {
        (void)::CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    }
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return true;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool write_all(HANDLE file, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        DWORD count = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 1U << 20));
        if (!::WriteFile(file, text.data() + written, chunk, &count, nullptr) || count == 0) return false;
        written += count;
    }
    return true;
}

}  // namespace

StateEntries read_state_file(const NativePath& file) {
    const win32::UniqueHandle in = file_handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!in) return {};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(in.get(), &information) || is_folder_or_link(information.dwFileAttributes)) {
        return {};
    }
    std::string text(kMaxStateFileBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        DWORD count = 0;
        if (!::ReadFile(in.get(), text.data() + length, static_cast<DWORD>(text.size() - length), &count, nullptr)) {
            return {};
        }
        if (count == 0) break;
        length += count;
    }
    text.resize(length);
    return parse_state_text(text);
}

Result<void> write_state_file(const NativePath& file, const StateEntries& entries) {
    const std::size_t slash = file.find_last_of(L"\\/");
    if (slash != std::wstring::npos && !make_folders(file.substr(0, slash))) {
        return make_error("cannot make the state file's folder");
    }
    NativePath temporary;
    win32::UniqueHandle out;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !out; ++attempt) {
        temporary = state_temporary_of(file, unique_number(attempt));
        out = file_handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!out && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return make_error("cannot create the state file's temporary");
        }
    }
    if (!out) return make_error("cannot create the state file's temporary: every name tried is taken");
    const bool written = write_all(out.get(), state_text(entries));
    // CloseHandle reports nothing of the data; a failed write shows in WriteFile.
    out.reset();
    // MOVEFILE_REPLACE_EXISTING replaces the name in one step, a reparse point
    // there included, and never writes to what one points to.
    if (!written || !::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        (void)::DeleteFileW(temporary.c_str());
        return make_error(written ? "cannot replace the state file" : "cannot write the state file");
    }
    return success();
}

}  // namespace vanto::shell
