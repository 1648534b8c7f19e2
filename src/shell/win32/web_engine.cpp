/*
 * Builds the options object a WebView2 environment is created with, and wraps the loader call that
 * creates one. make_environment_options turns plain scheme records into COM registration objects
 * and stores them in an options object, which the loader and the engine read back through its
 * getters. What leaves a getter follows COM's ownership rules: strings and arrays come from
 * CoTaskMemAlloc and belong to the caller, and interface pointers carry a reference the caller
 * must release. The two list setters build the new list aside and swap it in only once the whole
 * input has passed.
 */
#include "shell/win32/web_engine.h"

#include <cstring>
#include <string_view>

#include "shell/win32/com_object.h"

namespace vanto::shell::win32 {

namespace {

// A string the caller frees with CoTaskMemFree, as WebView2's getters return them.
HRESULT co_task_copy(std::wstring_view text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    // The extra element holds the terminator, since a view's length does not count one: a text of
    // 2 characters takes 3 elements, 6 bytes with Windows' two-byte wchar_t. The caller's pointer
    // is written only after the copy is complete, so a failure leaves it untouched.
    auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    *out = copy;
    return S_OK;
}

// A flag as WebView2's getters return one.
HRESULT give_flag(bool flag, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = flag ? TRUE : FALSE;
    return S_OK;
}

// A string as the options' setters take one: none is an empty one.
HRESULT store_text(std::wstring& field, LPCWSTR value) {
    // Assigning a null pointer to a std::wstring is undefined behaviour, so null has to be turned
    // into an empty string first.
    field = value != nullptr ? value : L"";
    return S_OK;
}

// One custom scheme as the engine sees it, backed by its own copy of a SchemeRegistration. The
// scheme's name has a getter but no setter, so it stays as constructed, while the flags and the
// origins can be replaced.
class CustomScheme final
    : public ComObject<ComInterface<ICoreWebView2CustomSchemeRegistration, IID_ICoreWebView2CustomSchemeRegistration>> {
public:
    explicit CustomScheme(SchemeRegistration registration) : registration_(std::move(registration)) {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return co_task_copy(registration_.scheme, name);
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
        return give_flag(registration_.treat_as_secure, value);
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
        // Any non-zero BOOL counts as true. A caller that puts 2 gets TRUE, which is 1, back from
        // the getter.
        registration_.treat_as_secure = value != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        // Both outputs are cleared before anything can fail, so after an error past this check the
        // caller sees a count of 0 and a null list, never a half-filled one.
        if (count == nullptr || origins == nullptr) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        const auto& allowed = registration_.allowed_origins;
        if (allowed.empty()) return S_OK;
        auto* list = static_cast<LPWSTR*>(::CoTaskMemAlloc(allowed.size() * sizeof(LPWSTR)));
        if (list == nullptr) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < allowed.size(); ++i) {
            // A failed copy undoes the ones before it. If the third origin fails, i is 2, so
            // strings 0 and 1 are freed and then the array; list[2] was never written and must not
            // be freed.
            if (FAILED(co_task_copy(allowed[i], &list[i]))) {
                for (std::size_t j = 0; j < i; ++j) ::CoTaskMemFree(list[j]);
                ::CoTaskMemFree(list);
                return E_OUTOFMEMORY;
            }
        }
        *count = static_cast<UINT32>(allowed.size());
        *origins = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        // A count of 0 with a null pointer is valid and clears the list.
        if (count != 0 && origins == nullptr) return E_POINTER;
        std::vector<std::wstring> allowed;
        for (UINT32 i = 0; i < count; ++i) {
            // One null entry refuses the whole call. The entries gathered so far are in a local
            // vector, so the stored origins stay as they were.
            if (origins[i] == nullptr) return E_INVALIDARG;
            allowed.emplace_back(origins[i]);
        }
        registration_.allowed_origins = std::move(allowed);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
        return give_flag(registration_.has_authority, value);
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
        registration_.has_authority = value != FALSE;
        return S_OK;
    }

private:
    // Private, so that outside code can neither delete the object nor put it on the stack; its
    // life is left to reference counting.
    ~CustomScheme() override = default;
    SchemeRegistration registration_;
};

// The settings the loader asks for when it creates an environment. The base interface covers
// arguments, language, version and sign-on; custom schemes belong to
// ICoreWebView2EnvironmentOptions4, which a caller reaches by querying the same object.
class EnvironmentOptions final
    : public ComObject<ComInterface<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions>,
                       ComInterface<ICoreWebView2EnvironmentOptions4, IID_ICoreWebView2EnvironmentOptions4>> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return co_task_copy(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return store_text(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return co_task_copy(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return store_text(language_, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return co_task_copy(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return store_text(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        single_sign_on_ = value;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (count == nullptr || registrations == nullptr) return E_POINTER;
        *count = 0;
        *registrations = nullptr;
        if (schemes_.empty()) return S_OK;
        auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            ::CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (list == nullptr) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < schemes_.size(); ++i) {
            list[i] = schemes_[i].get();
            // The array holds raw pointers, so each needs a reference of its own. The caller
            // releases every entry and then frees the array with CoTaskMemFree.
            list[i]->AddRef();
        }
        *count = static_cast<UINT32>(schemes_.size());
        *registrations = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count != 0 && registrations == nullptr) return E_POINTER;
        std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes;
        for (UINT32 i = 0; i < count; ++i) {
            if (registrations[i] == nullptr) return E_INVALIDARG;
            // These pointers are borrowed from the caller, hence retain here, where adopt serves
            // for objects just made with new.
            schemes.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::retain(registrations[i]));
        }
        schemes_ = std::move(schemes);
        return S_OK;
    }

private:
    ~EnvironmentOptions() override = default;
    std::wstring arguments_;
    std::wstring language_;
    // Set at build time and read by the loader when it looks for a runtime that is recent enough.
    std::wstring target_version_ = VANTO_WEBVIEW2_TARGET_VERSION;
    BOOL single_sign_on_ = FALSE;
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

EnvironmentFactory installed_runtime() {
    return [](const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
        // The null first argument names no browser folder, which makes the loader search for an
        // installed runtime instead of using a fixed one.
        return ::CreateCoreWebView2EnvironmentWithOptions(nullptr, user_data_folder, options, done);
    };
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::vector<SchemeRegistration>& schemes) {
    auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> registrations;
    std::vector<ICoreWebView2CustomSchemeRegistration*> pointers;
    for (const auto& scheme : schemes) {
        // The raw pointer taken next stays valid when the vector grows: growing moves the smart
        // pointers, not the objects they point to. The vector must outlive the setter call below,
        // which takes its own references.
        registrations.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(new CustomScheme(scheme)));
        pointers.push_back(registrations.back().get());
    }
    // With no schemes the count is 0 and data() may be null, a pair the setter accepts.
    if (auto options4 = options.query<ICoreWebView2EnvironmentOptions4>(IID_ICoreWebView2EnvironmentOptions4)) {
        (void)options4->SetCustomSchemeRegistrations(static_cast<UINT32>(pointers.size()), pointers.data());
    }
    return options;
}

}  // namespace vanto::shell::win32
