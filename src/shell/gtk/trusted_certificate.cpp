/*
 * With VANTO_TRUSTED_CERT defined, loads the embedded PEM certificate and allows it in the session
 * for the given host, then for each name in an optional comma-separated list. Without it, nothing
 * is changed and the call just succeeds.
 */
#include "shell/gtk/trusted_certificate.h"

#include "shell/gtk/glib_handles.h"

#ifdef VANTO_TRUSTED_CERT
#include <algorithm>
#include <cstddef>
#include <string_view>
#include "embedded/gtk_trusted_cert_pem.h"
#endif

namespace vanto::shell::gtk {

Result<void> trust_compiled_in_certificate([[maybe_unused]] WebKitNetworkSession* session,
                                           [[maybe_unused]] const std::string& host) {
#ifdef VANTO_TRUSTED_CERT
    GError* raw_error = nullptr;
    const std::string_view pem = embedded::gtk_trusted_cert_pem_text();
    auto certificate = GObjectRef<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_pem(pem.data(), static_cast<gssize>(pem.size()), &raw_error));
    const GErrorPtr error(raw_error);
    if (!certificate) return make_error("the compiled-in certificate does not load: " + describe(error, "unknown error"));
    webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(), host.c_str());
#ifdef VANTO_TRUSTED_CERT_OTHER_HOSTS
    const std::string_view others = VANTO_TRUSTED_CERT_OTHER_HOSTS;
    for (std::size_t start = 0; start < others.size();) {
        // After the last comma find() returns npos, which min() turns into the list's length, so
        // the last name is taken whole and the next start ends the loop. "a,,b" gives "a", an
        // empty piece that is skipped, and "b".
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
