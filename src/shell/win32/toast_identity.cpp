/*
 * Gives the process and its toasts an identity that Windows can show. set_process_application_id
 * tags the running process, toast_picture finds or writes an image file and returns its path, and
 * register_application_id stores the display name and, if given, a picture path under the current
 * user's registry. The same application ID must go to both calls that take one, or the process and
 * the registered name will not match.
 */
#include "shell/win32/toast_identity.h"

#include <windows.h>

#include <algorithm>
#include <span>
#include <vector>

#include "embedded/toast_picture_png.h"

#include "shell/win32/os_error.h"
#include "shell/win32/proc_address.h"
#include "shell/win32/toast_winrt.h"
#include "shell/win32/unique_handle.h"

namespace vanto::shell::win32 {

Result<void> set_process_application_id(const std::wstring& application_id) {
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    // Looked up at run time, so a system without the function gives an error here instead of
    // failing to load the program. GetModuleHandleW loads nothing: shell32 has to be in the
    // process already.
    const auto set_id =
        find_export<SetId>(::GetModuleHandleW(L"shell32.dll"), "SetCurrentProcessExplicitAppUserModelID");
    if (set_id == nullptr) return make_error("this system has no explicit application user model IDs");
    const HRESULT result = set_id(application_id.c_str());
    if (FAILED(result)) return hresult_error("cannot set the process's application user model ID", result);
    return success();
}

namespace {

// REG_EXPAND_SZ, as Microsoft documents both values; the data carries its terminating NUL.
LSTATUS set_text(HKEY key, const wchar_t* name, const std::wstring& text) {
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

// A folder of that name does not count as a file.
bool file_exists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whether the file at `path` holds exactly `bytes`.
bool holds(const std::wstring& path, std::span<const unsigned char> bytes) {
    // Sharing leaves out writing, so a file that another process has open for writing fails to
    // open and counts as not matching. Delete sharing lets others rename or remove the file during
    // the comparison.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    // The size is compared before reading, so a file that merely begins with the right bytes is
    // refused: with 100 expected, one of 101 fails here. It also keeps the buffer to the expected
    // length.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart != static_cast<LONGLONG>(bytes.size())) return false;
    std::vector<unsigned char> read(bytes.size());
    DWORD got = 0;
    return ::ReadFile(file.get(), read.data(), static_cast<DWORD>(read.size()), &got, nullptr) &&
           got == read.size() && std::equal(read.begin(), read.end(), bytes.begin());
}

}  // namespace

// Prefers a picture beside the executable, then a matching copy in the data folder, and writes the
// embedded one only when neither is there. An installed picture is taken by name without looking
// at its content, while the data folder's copy must match byte for byte, so one left by a build
// with another picture is replaced.
Result<std::wstring> toast_picture(const std::wstring& executable, const std::wstring& data_folder) {
    const std::size_t slash = executable.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        // The slash stays in the folder part: in C:\App\a.exe it is at index 6, and the first 7
        // characters give C:\App\.
        const std::wstring installed = executable.substr(0, slash + 1) + std::wstring(kToastPictureName);
        if (file_exists(installed)) return installed;
    }
    const auto bytes = embedded::toast_picture_png_bytes();
    const std::wstring own = data_folder + L"\\" + std::wstring(kToastPictureName);
    if (holds(own, bytes)) return own;
    // Makes the last folder of the path only, so its parent must exist. A folder that is already
    // there is no error.
    if (!::CreateDirectoryW(data_folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return last_os_error("cannot make the folder for the toasts' picture", "CreateDirectoryW", "FALSE");
    }
    // Beside it first, then in its place: the toasts never show half a picture.
    const std::wstring partial = own + L".partial";
    {
        // CREATE_ALWAYS overwrites a partial file left by an interrupted run. The handle allows no
        // sharing, so the block has to close it before MoveFileExW can rename the file.
        UniqueHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return last_os_error("cannot write the toasts' picture", "CreateFileW", "no file");
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            ::DeleteFileW(partial.c_str());
            return last_os_error("cannot write the toasts' picture", "WriteFile", "FALSE");
        }
    }
    // Both names are in the same folder, so this is a rename on one volume and copies no data.
    if (!::MoveFileExW(partial.c_str(), own.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ::DeleteFileW(partial.c_str());
        return last_os_error("cannot put the toasts' picture in place", "MoveFileExW", "FALSE");
    }
    return own;
}

// Creates or opens the identity's key and sets its values; running it again overwrites them. The
// toast activator's CustomActivator value lives in the same key, and since neither writer clears
// the key, they can run in either order.
Result<void> register_application_id(const std::wstring& application_id, const std::wstring& display_name,
                                     const std::optional<std::wstring>& picture) {
    const std::wstring path = std::wstring(kApplicationIdsKey) + L"\\" + application_id;
    HKEY raw_key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, &raw_key, nullptr);
    if (status != ERROR_SUCCESS) return os_error("cannot create the registry key", "RegCreateKeyExW", static_cast<DWORD>(status));
    UniqueKey key(raw_key);
    status = set_text(key.get(), L"DisplayName", display_name);
    // Tried only after the name was written, so status keeps the first failure for the check
    // below. Without a picture, an IconUri from an earlier run stays as it is.
    if (status == ERROR_SUCCESS && picture) status = set_text(key.get(), L"IconUri", *picture);
    if (status != ERROR_SUCCESS) return os_error("cannot write the registry value", "RegSetValueExW", static_cast<DWORD>(status));
    return success();
}

}  // namespace vanto::shell::win32
