/*
 * Splits the process's command line into arguments and reads the working directory, both converted
 * to UTF-8 for the portable core; a step that fails leaves its part of the Launch empty instead of
 * reporting an error.
 */
#include "shell/win32/process_launch.h"

#include <windows.h>

#include <shellapi.h>

#include "shell/win32/unique_handle.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

namespace {

std::string utf8_or_empty(std::wstring_view text) {
    auto utf8 = to_utf8(text);
    return utf8 ? std::move(utf8).value() : std::string();
}

std::wstring current_directory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        // On success the length leaves the terminator out and so stays below the buffer size: with
        // 260 characters of room, a 259-character path returns 259, while a 260-character one
        // returns 261 and forces a retry.
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // Too small: `length` is the size needed, terminator included. The
        // directory may change between calls, so try again a few times.
        buffer.resize(length);
    }
    return {};
}

}  // namespace

Launch current_process_launch() {
    Launch launch;
    int count = 0;
    UniqueLocalMemory arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (arguments && count > 0) {
        auto* const* argv = static_cast<wchar_t* const*>(arguments.get());
        launch.args.reserve(static_cast<std::size_t>(count));
        // An argument that fails to convert is kept as an empty string, so later arguments do not
        // shift position.
        for (int i = 0; i < count; ++i) launch.args.push_back(utf8_or_empty(argv[i]));
    }
    launch.working_directory = utf8_or_empty(current_directory());
    return launch;
}

}  // namespace vanto::shell::win32
