#include "web/domain_to_ascii.h"

#include "web/host_code_points.h"
#include "web/url_ascii.h"
#include "web/url_utf8.h"

namespace vanto::web {

Result<void> append_domain_to_ascii(std::string& out, std::string_view domain, bool be_strict) {
    const std::size_t begin = out.size();
    // Most hosts are plain ASCII, and for those ToASCII only lower-cases. ASCII
    // labels that start with "xn--" go the same way: they are kept as written,
    // not decoded and re-validated, which is what the web-platform-tests
    // domain-to-ASCII cases expect ("xn--a" stays "xn--a").
    if (!be_strict && is_ascii(domain)) {
        out.reserve(begin + domain.size());
        for (char c : domain) out.push_back(to_ascii_lower(c));
    } else {
        auto ascii = uts46_to_ascii(domain, be_strict);
        if (!ascii) return ascii.error();
        out.append(*ascii);
    }

    if (!be_strict) {
        const std::string_view result = std::string_view(out).substr(begin);
        if (result.empty()) {
            out.resize(begin);
            return make_error("domain is empty after IDNA processing");
        }
        for (char c : result) {
            if (is_forbidden_domain_code_point(c)) {
                out.resize(begin);
                return make_error("domain contains a forbidden code point");
            }
        }
    }
    return success();
}

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string out;
    if (auto appended = append_domain_to_ascii(out, domain, be_strict); !appended) return appended.error();
    return out;
}

}  // namespace vanto::web
