#include "shell/win32/url_opener.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "shell/win32/os_error.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

namespace {

Error shell_execute_error(std::string_view what, INT_PTR code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_BAD_FORMAT:
        return os_error(what, "ShellExecuteW", static_cast<DWORD>(code));
    default:
        break;
    }
    const char* meaning = "an error of its own";
    switch (code) {
    case 0: meaning = "the system is out of memory or resources"; break;
    case SE_ERR_SHARE: meaning = "a sharing violation"; break;
    case SE_ERR_ASSOCINCOMPLETE: meaning = "an incomplete file association"; break;
    case SE_ERR_DDETIMEOUT: meaning = "a DDE timeout"; break;
    case SE_ERR_DDEFAIL: meaning = "a failed DDE transaction"; break;
    case SE_ERR_DDEBUSY: meaning = "a busy DDE server"; break;
    case SE_ERR_NOASSOC: meaning = "no application associated with it"; break;
    case SE_ERR_DLLNOTFOUND: meaning = "a library not found"; break;
    default: break;
    }
    return make_error(std::string(what) + ": ShellExecuteW returned " + std::to_string(code) + " (" + meaning + ")");
}

}  // namespace

namespace {

// ShellExecuteW may hand the work to shell extensions that need COM on the
// calling thread; the opener runs on threads it does not own, so it enters
// COM for the call and leaves again, unless the thread already chose a model.
class ComForThisCall {
public:
    ComForThisCall() {
        const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        entered_ = result == S_OK || result == S_FALSE;
    }
    ~ComForThisCall() {
        if (entered_) ::CoUninitialize();
    }
    ComForThisCall(const ComForThisCall&) = delete;
    ComForThisCall& operator=(const ComForThisCall&) = delete;

private:
    bool entered_ = false;
};

}  // namespace

Result<void> open_url_with_shell(const std::string& url, const std::optional<std::string>& application) {
    auto wide_url = to_utf16(url);
    if (!wide_url) return wide_url.error();
    // The text goes to the OS as one string; a NUL would cut it short there.
    if (wide_url->find(L'\0') != std::wstring::npos) return make_error("the URL contains a NUL character");

    std::wstring wide_application;
    if (application) {
        auto converted = to_utf16(*application);
        if (!converted) return converted.error();
        wide_application = std::move(converted).value();
        if (wide_application.empty() || wide_application.find(L'\0') != std::wstring::npos)
            return make_error("not an application name");
    }

    const ComForThisCall com;
    const HINSTANCE result =
        application ? ::ShellExecuteW(nullptr, L"open", wide_application.c_str(), wide_url->c_str(), nullptr,
                                      SW_SHOWNORMAL)
                    : ::ShellExecuteW(nullptr, L"open", wide_url->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success; below, the value is the error: some are
    // system error codes, the others ShellExecute's own.
    const auto code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32) return shell_execute_error("cannot open the URL", code);
    return success();
}

}  // namespace vanto::shell::win32
