/*
 * Wraps the Windows Runtime string and activation functions and turns HRESULTs into readable
 * errors. The functions sit in one table filled on first use; HString::make insists that the table
 * is complete, while hstring_view needs just the buffer function. A string made here is freed
 * through the same table when its HString resets.
 */
#include "shell/win32/toast_winrt.h"

#include <cstdio>
#include <limits>

#include "shell/win32/proc_address.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

Error hresult_error(std::string_view what, HRESULT code) {
    std::string message(what);
    wchar_t* buffer = nullptr;
    // IGNORE_INSERTS leaves placeholders such as %1 alone, since no arguments are passed to fill
    // them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    UniqueLocalMemory owned(buffer);
    if (length != 0 && buffer != nullptr) {
        std::wstring_view text(buffer, length);
        // A text such as "Class not registered.\r\n" becomes "Class not registered", so that the
        // code can follow it in parentheses.
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
            text.remove_suffix(1);
        auto description = to_utf8(text);
        if (description && !description->empty()) message += ": " + *description;
    }
    // The prefix 0x, eight digits and the NUL take 11 of the 16 characters.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    message += " (HRESULT ";
    message += hex;
    message += ")";
    return make_error(std::move(message));
}

const WinRtFunctions& winrt_functions() {
    // Initialized once even if several threads arrive together; a failed lookup is kept as well
    // and not tried again.
    static const WinRtFunctions functions = [] {
        WinRtFunctions found;
        // From System32 only: a combase.dll beside the executable is never ours to load.
        const HMODULE combase = ::LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (combase == nullptr) return found;
        found.create_string = find_export<decltype(&::WindowsCreateString)>(combase, "WindowsCreateString");
        found.delete_string = find_export<decltype(&::WindowsDeleteString)>(combase, "WindowsDeleteString");
        found.string_buffer = find_export<decltype(&::WindowsGetStringRawBuffer)>(combase, "WindowsGetStringRawBuffer");
        found.get_activation_factory =
            find_export<decltype(&::RoGetActivationFactory)>(combase, "RoGetActivationFactory");
        return found;
    }();
    return functions;
}

// Empty text yields a null HSTRING, the Windows Runtime's form of an empty string, so a null get()
// after success is no error.
Result<HString> HString::make(std::wstring_view text) {
    const WinRtFunctions& winrt = winrt_functions();
    if (!winrt.complete()) return make_error("this system has no Windows Runtime (Windows 8 or later needed)");
    if (text.size() > std::numeric_limits<UINT32>::max()) return make_error("the text is too long for a string");
    HString made;
    const HRESULT created = winrt.create_string(text.data(), static_cast<UINT32>(text.size()), &made.value_);
    if (FAILED(created)) return hresult_error("cannot make a Windows Runtime string", created);
    return made;
}

void HString::reset() noexcept {
    // A non-null value can only have come from make, which checked that delete_string is there.
    if (HSTRING old = std::exchange(value_, nullptr)) winrt_functions().delete_string(old);
}

// The view borrows the string's buffer, so it is valid only while the owner keeps the HSTRING.
std::wstring_view hstring_view(HSTRING text) noexcept {
    const WinRtFunctions& winrt = winrt_functions();
    if (text == nullptr || winrt.string_buffer == nullptr) return {};
    UINT32 length = 0;
    const wchar_t* buffer = winrt.string_buffer(text, &length);
    return buffer ? std::wstring_view(buffer, length) : std::wstring_view();
}

}  // namespace vanto::shell::win32
