/*
 * Loads the PEM certificate built into the program and allows it on the network session, host by
 * host: first the given host, then the names in a compile-time list. Without VANTO_TRUSTED_CERT
 * the function does nothing and succeeds.
 */
#include "shell/gtk/trusted_certificate.h"

#include "shell/gtk/glib_handles.h"

#ifdef VANTO_TRUSTED_CERT
#include <algorithm>
#include <cstddef>
#include <string_view>
namespace vanto::embedded {
extern const unsigned char gtk_trusted_cert_pem[];
extern const std::size_t gtk_trusted_cert_pem_size;
}  // namespace vanto::embedded
#endif

namespace vanto::shell::gtk {

Result<void> trust_compiled_in_certificate([[maybe_unused]] WebKitNetworkSession* session,
                                           [[maybe_unused]] const std::string& host) {
#ifdef VANTO_TRUSTED_CERT
    GError* raw_error = nullptr;
    auto certificate = GObjectRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(
        reinterpret_cast<const char*>(embedded::gtk_trusted_cert_pem),
        static_cast<gssize>(embedded::gtk_trusted_cert_pem_size), &raw_error));
    // Takes ownership before the check, so the error is freed on either way out.
    const GErrorPtr error(raw_error);
    if (!certificate) return make_error("the compiled-in certificate does not load: " + describe(error, "unknown error"));
    webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(), host.c_str());
#ifdef VANTO_TRUSTED_CERT_OTHER_HOSTS
    const std::string_view others = VANTO_TRUSTED_CERT_OTHER_HOSTS;
    // Splits at commas and skips empty names. For "a.test,,b.test" end is 6, then 7 (empty), then
    // 14, because min turns npos into the size; start becomes 15 and the loop ends. Spaces are not
    // trimmed.
    for (std::size_t start = 0; start < others.size();) {
        const std::size_t end = std::min(others.find(',', start), others.size());
        const std::string other(others.substr(start, end - start));
        if (!other.empty()) webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(), other.c_str());
        start = end + 1;
    }
#endif
#endif
    return success();
}

}  // namespace vanto::shell::gtk
