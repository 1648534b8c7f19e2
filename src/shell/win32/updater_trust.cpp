/*
 * Has Windows verify the signature of an installer the caller already holds open, then looks for
 * the signer's name in the build's list of publishers. The signer is read from state the
 * verification leaves behind, so that state is closed only on return. Without
 * VANTO_UPDATE_AUTHENTICODE the result is success for every file.
 */
#include "shell/win32/updater_trust.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <vector>

#include "shell/win32/os_error.h"
#include "shell/win32/utf16.h"
#include "update/update_build_settings.h"

namespace vanto::shell::win32 {

Result<void> check_installer_publisher(HANDLE file, const std::wstring& path) {
#ifndef VANTO_UPDATE_AUTHENTICODE
    (void)file;
    (void)path;
    return success();
#else
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = path.c_str();
    // With the handle given, the open file itself is verified, not whatever the path may name by
    // then.
    file_info.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // The whole chain, revocation included: a revoked publisher's installer is refused.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    // VERIFY keeps the provider's state in data.hWVTStateData, which the signer lookup below
    // needs.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // Releases that state on every return, a failed verification included. The provider, signer
    // and certificate pointers belong to it and must not outlive this scope.
    struct Close {
        GUID& action;
        WINTRUST_DATA& data;
        ~Close() {
            data.dwStateAction = WTD_STATEACTION_CLOSE;
            (void)::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        }
    } close{action, data};
    if (status != ERROR_SUCCESS) {
        return os_error("the installer's signature does not verify", "WinVerifyTrust", static_cast<DWORD>(status));
    }
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    // Element 0 of the chain is the signer's own certificate; the issuers follow it.
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr ||
        signer->pasCertChain[0].pCert == nullptr) {
        return make_error("the installer's signature names no signer");
    }
    std::vector<wchar_t> name(256);
    // The returned length counts the terminating NUL: "Example" gives 8, of which 7 characters are
    // kept.
    const DWORD length = ::CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                              nullptr, name.data(), static_cast<DWORD>(name.size()));
    auto signer_name = to_utf8(std::wstring_view(name.data(), length > 0 ? length - 1 : 0));
    if (!signer_name) return signer_name.error();
    // The whole name must match, case included; an empty list accepts nobody.
    const bool accepted = std::find(update::kUpdatePublishers.begin(), update::kUpdatePublishers.end(),
                                    *signer_name) != update::kUpdatePublishers.end();
    if (!accepted) return make_error("the installer is signed by " + *signer_name + ", not an accepted publisher");
    return success();
#endif
}

}  // namespace vanto::shell::win32
