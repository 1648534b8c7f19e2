/*
 * Starts child programs for tests, captures what they print, and keeps this thread's windows
 * responsive while waiting. start_process makes a new folder, opens stderr.txt in it and hands
 * that file to the child; wait_for_process takes the resulting ProcessRun and reads the file back
 * once the child has ended or been terminated. The dialog search instead polls through
 * pump_messages_until, which also drains the message queue. Failures come back as empty strings,
 * null handles or false rather than exceptions, so callers have to check what they receive.
 */
#include "win32_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shell/win32/executable_path.h"
#include "shell/win32/utf16.h"

namespace vanto::test {

using shell::win32::UniqueHandle;

// Text that cannot be converted gives an empty string, which a caller cannot tell from empty
// input; widen behaves the same way.
std::string narrow(const std::wstring& text) {
    auto utf8 = shell::win32::to_utf8(text);
    return utf8 ? *utf8 : std::string();
}

std::wstring widen(const std::string& text) {
    auto utf16 = shell::win32::to_utf16(text);
    return utf16 ? *utf16 : std::wstring();
}

std::wstring sibling_path(const std::wstring& file_name) {
    auto self = shell::win32::running_executable_path();
    if (!self) return file_name;
    // For C:\out\tests.exe the last separator is at 6, so substr(0, 7) keeps "C:\out\" with its
    // backslash. With no separator, npos + 1 wraps to 0 and only the file name remains.
    const std::size_t slash = self->find_last_of(L"\\/");
    return self->substr(0, slash + 1) + file_name;
}

std::wstring make_temporary_folder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    // The process id keeps concurrent test programs apart and the counter keeps calls within one
    // program apart. A folder left behind by an earlier process with the same id only moves the
    // loop on to the next number; another error ends it with an empty path.
    static unsigned counter = 0;
    for (;;) {
        std::wstringstream name;
        name << std::wstring(base, length) << L"vanto-test-" << ::GetCurrentProcessId() << L"-" << ++counter;
        if (::CreateDirectoryW(name.str().c_str(), nullptr)) return name.str();
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
}

// The quoting CommandLineToArgvW undoes: backslashes double only before a quote.
std::wstring quote_argument(const std::wstring& argument) {
    // Backslashes alone need no quotes, since they are literal unless a quote follows. An empty
    // argument must still become "" or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The pending backslashes are doubled and one more escapes the quote: a\"b holds one
        // backslash before its quote and comes out with three.
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

ProcessRun start_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const std::wstring& folder) {
    ProcessRun run;
    const std::wstring temporary = make_temporary_folder();
    run.error_file = temporary + L"\\stderr.txt";

    // The child can use the file as its standard output and error only if the handle is
    // inheritable and CreateProcessW is told to inherit handles.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle error_output(::CreateFileW(run.error_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null.
    if (error_output.get() == INVALID_HANDLE_VALUE) error_output.release();

    std::wstring command_line = quote_argument(program);
    for (const std::wstring& argument : arguments) command_line += L" " + quote_argument(argument);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = error_output.get();
    startup.hStdError = error_output.get();
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    // If it fails, run.process stays unset and wait_for_process returns a default ProcessEnd.
    if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        ::CloseHandle(started.hThread);
        run.process.reset(started.hProcess);
    }
    return run;
}

ProcessEnd wait_for_process(ProcessRun& run, DWORD timeout_ms) {
    ProcessEnd end;
    if (!run.process) return end;
    const ULONGLONG start = ::GetTickCount64();
    const HANDLE process = run.process.get();
    for (;;) {
        const ULONGLONG waited = ::GetTickCount64() - start;
        // Termination is asynchronous, so up to five seconds are allowed for it before the exit
        // code and file are read. `ended` stays false, which marks the timeout.
        if (waited >= timeout_ms) {
            ::TerminateProcess(process, 0xDEAD);
            ::WaitForSingleObject(process, 5000);
            break;
        }
        // WAIT_OBJECT_0 means the process ended; a message gives WAIT_OBJECT_0 + 1. The queue is
        // then emptied completely, because messages already seen do not wake this wait again.
        const DWORD woke = ::MsgWaitForMultipleObjects(1, &process, FALSE,
                                                       static_cast<DWORD>(timeout_ms - waited), QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            end.ended = true;
            break;
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    end.elapsed_ms = static_cast<DWORD>(::GetTickCount64() - start);
    ::GetExitCodeProcess(process, &end.exit_code);
    end.standard_error = read_file(run.error_file);
    return end;
}

ProcessEnd run_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                       const std::wstring& folder, DWORD timeout_ms) {
    ProcessRun run = start_process(program, arguments, folder);
    return wait_for_process(run, timeout_ms);
}

namespace {

struct FoundDialog {
    DWORD process_id = 0;
    HWND dialog = nullptr;
};

// Returning TRUE continues the enumeration and FALSE stops it at the first match. The FoundDialog
// behind `context` carries the process id in and the window out.
BOOL CALLBACK find_error_dialog(HWND window, LPARAM context) {
    auto& found = *reinterpret_cast<FoundDialog*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != found.process_id || !::IsWindowVisible(window)) return TRUE;
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    if (std::wstring(title) != L"Error") return TRUE;
    found.dialog = window;
    return FALSE;
}

BOOL CALLBACK collect_text(HWND child, LPARAM context) {
    auto& texts = *reinterpret_cast<std::wstring*>(context);
    const int length = ::GetWindowTextLengthW(child);
    if (length <= 0) return TRUE;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The reported length can exceed the real one, so the string is cut to the number of
    // characters actually copied.
    text.resize(static_cast<std::size_t>(::GetWindowTextW(child, text.data(), length + 1)));
    texts += text + L"\n";
    return TRUE;
}

}  // namespace

HWND wait_for_error_dialog(DWORD process_id, DWORD timeout_ms) {
    FoundDialog found{process_id, nullptr};
    (void)pump_messages_until(
        [&] {
            ::EnumWindows(&find_error_dialog, reinterpret_cast<LPARAM>(&found));
            // The top-level windows are enumerated afresh on each poll, as the dialog may appear
            // at any time.
            return found.dialog != nullptr;
        },
        timeout_ms);
    return found.dialog;
}

std::wstring dialog_texts(HWND dialog) {
    std::wstring texts;
    ::EnumChildWindows(dialog, &collect_text, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

void handle_pending_messages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

bool pump_messages_until(const std::function<bool()>& done, DWORD timeout_ms) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // Tested after the queue is drained and before the clock, so `done` runs at least once
        // even with a timeout of 0.
        if (done()) return true;
        const ULONGLONG waited = ::GetTickCount64() - start;
        // The wait below is capped at 20 ms because `done` may depend on another process that
        // sends no message here. With 5000 ms allowed and 4990 gone, it waits 10.
        if (waited >= timeout_ms) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(timeout_ms - waited, 20)),
                                    QS_ALLINPUT);
    }
}

std::string read_file(const std::wstring& path) {
    // Binary mode keeps carriage returns as written; a file that cannot be opened reads as empty.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

UINT expected_dpi() {
    const char* value = std::getenv("VANTO_EXPECT_DPI");
    if (value == nullptr || *value == '\0') return USER_DEFAULT_SCREEN_DPI;
    return static_cast<UINT>(std::strtoul(value, nullptr, 10));
}

}  // namespace vanto::test
