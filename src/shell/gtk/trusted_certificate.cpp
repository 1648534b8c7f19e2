#include "shell/gtk/trusted_certificate.h"

#include "shell/gtk/glib_handles.h"

#ifdef VANTO_TRUSTED_CERT
#include <cstddef>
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
    const GErrorPtr error(raw_error);
    if (!certificate) return make_error("the compiled-in certificate does not load: " + describe(error, "unknown error"));
    webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(), host.c_str());
#endif
    return success();
}

}  // namespace vanto::shell::gtk
