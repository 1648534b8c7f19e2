// Gives an existing shortcut (.lnk) an AppUserModelID and the class ID of the
// program's toast activator. The installer runs it once on the Start-menu
// shortcut it has just made: Windows shows a desktop program's notifications
// only for an identifier that a Start-menu shortcut carries, groups the
// program's windows under it, and reports clicks on its toasts in the
// notification centre to the activator class the shortcut names.
//
//   vanto_shortcut_identity.exe <shortcut.lnk> <AppUserModelID> <activator CLSID>
//
// Exit status: 0 written; 1 wrong arguments; 2 the shell refused a step.

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>

namespace {

// PKEY_AppUserModel_ID, as Microsoft documents it: {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5.
constexpr PROPERTYKEY kAppUserModelId = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// PKEY_AppUserModel_ToastActivatorCLSID, as Microsoft documents it: the same set, 26.
constexpr PROPERTYKEY kToastActivatorClassId = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 26};

// An AppUserModelID has at most 128 characters and no spaces.
bool is_valid_identifier(const wchar_t* identifier) {
    const std::size_t length = std::wcslen(identifier);
    return length > 0 && length <= 128 && std::wcschr(identifier, L' ') == nullptr;
}

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (pointer_) pointer_->Release();
    }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    void** out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

class ComApartment {
public:
    ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

int refused(const char* step, HRESULT result) {
    std::fprintf(stderr, "shortcut identity: %s failed (0x%08lx)\n", step, static_cast<unsigned long>(result));
    return 2;
}

int stamp(const wchar_t* shortcut, const wchar_t* identifier, const CLSID& activator) {
    ComApartment apartment;
    if (FAILED(apartment.result())) return refused("CoInitializeEx", apartment.result());

    ComRef<IShellLinkW> link;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out());
    if (FAILED(result)) return refused("CoCreateInstance(ShellLink)", result);
    ComRef<IPersistFile> file;
    result = link->QueryInterface(IID_IPersistFile, file.out());
    if (FAILED(result)) return refused("IPersistFile", result);
    result = file->Load(shortcut, STGM_READWRITE);
    if (FAILED(result)) return refused("loading the shortcut", result);

    ComRef<IPropertyStore> properties;
    result = link->QueryInterface(IID_IPropertyStore, properties.out());
    if (FAILED(result)) return refused("IPropertyStore", result);
    PROPVARIANT value{};
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<wchar_t*>(identifier);  // read, not freed, by SetValue
    result = properties->SetValue(kAppUserModelId, value);
    if (FAILED(result)) return refused("setting the AppUserModelID", result);
    PROPVARIANT class_id{};
    class_id.vt = VT_CLSID;
    CLSID activator_copy = activator;
    class_id.puuid = &activator_copy;  // read, not freed, by SetValue
    result = properties->SetValue(kToastActivatorClassId, class_id);
    if (FAILED(result)) return refused("setting the ToastActivatorCLSID", result);
    result = properties->Commit();
    if (FAILED(result)) return refused("committing the properties", result);
    result = file->Save(shortcut, TRUE);
    if (FAILED(result)) return refused("saving the shortcut", result);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CLSID activator{};
    if (argc != 4 || !is_valid_identifier(argv[2]) || FAILED(::CLSIDFromString(argv[3], &activator))) {
        std::fprintf(stderr, "usage: vanto_shortcut_identity <shortcut.lnk> <AppUserModelID> <activator CLSID>\n");
        return 1;
    }
    return stamp(argv[1], argv[2], activator);
}
