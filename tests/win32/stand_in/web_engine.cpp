/*
 * Copies the browser arguments and the custom scheme registrations out of an options object into
 * the engine record.
 */
#include "stand_in/web_engine.h"

namespace vanto::test::stand_in::detail {

void read_options(ICoreWebView2EnvironmentOptions* options, EngineRecord& record) {
    if (options == nullptr) return;
    LPWSTR arguments = nullptr;
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments))) record.additional_arguments = take(arguments);
    // Schemes are on a later interface than the arguments; without it, the arguments already read
    // stay recorded and no scheme is added.
    ComPtr<ICoreWebView2EnvironmentOptions4> options4;
    if (FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                       reinterpret_cast<void**>(options4.put())))) {
        return;
    }
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    if (FAILED(options4->GetCustomSchemeRegistrations(&count, &registrations))) return;
    for (UINT32 i = 0; i < count; ++i) {
        // adopt takes over the reference that came with the array entry, so each registration is
        // released at the end of its turn; the array itself is freed once, after the loop.
        auto registration = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(registrations[i]);
        Scheme scheme;
        LPWSTR name = nullptr;
        registration->get_SchemeName(&name);
        scheme.name = take(name);
        BOOL flag = FALSE;
        registration->get_TreatAsSecure(&flag);
        scheme.treat_as_secure = flag != FALSE;
        registration->get_HasAuthorityComponent(&flag);
        scheme.has_authority = flag != FALSE;
        UINT32 origin_count = 0;
        LPWSTR* origins = nullptr;
        if (SUCCEEDED(registration->GetAllowedOrigins(&origin_count, &origins))) {
            for (UINT32 j = 0; j < origin_count; ++j) scheme.allowed_origins.push_back(take(origins[j]));
            ::CoTaskMemFree(origins);
        }
        record.schemes.push_back(std::move(scheme));
    }
    ::CoTaskMemFree(registrations);
}

}  // namespace vanto::test::stand_in::detail
