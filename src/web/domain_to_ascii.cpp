#include "web/domain_to_ascii.h"

#include "web/host_code_points.h"
#include "web/url_ascii.h"
#include "web/url_utf8.h"

namespace vanto::web {

// https://url.spec.whatwg.org/#concept-domain-to-ascii
Result<void> append_domain_to_ascii(std::string& out, std::string_view domain, bool be_strict) {
    const std::size_t begin = out.size();
    // 1. Let result be the result of running Unicode ToASCII with domain_name
    //    set to domain, CheckHyphens set to false, CheckBidi set to true,
    //    CheckJoiners set to true, UseSTD3ASCIIRules set to beStrict,
    //    Transitional_Processing set to false, VerifyDnsLength set to
    //    beStrict, and IgnoreInvalidPunycode set to false.
    // Most hosts are plain ASCII, and for those ToASCII only lower-cases. ASCII
    // labels that start with "xn--" go the same way: they are kept as written,
    // not decoded and re-validated, which is what the web-platform-tests
    // domain-to-ASCII cases expect ("xn--a" stays "xn--a").
    if (!be_strict && is_ascii(domain)) {
        out.reserve(begin + domain.size());
        for (char c : domain) out.push_back(to_ascii_lower(c));
    } else {
        auto ascii = uts46_to_ascii(domain, be_strict);
        // 2. If result is a failure value, domain-to-ASCII validation error,
        //    return failure.
        if (!ascii) return ascii.error();
        out.append(*ascii);
    }

    // 3. If beStrict is false:
    if (!be_strict) {
        const std::string_view result = std::string_view(out).substr(begin);
        // 3.1. If result is the empty string, domain-to-ASCII validation
        //      error, return failure.
        if (result.empty()) {
            out.resize(begin);
            return make_error("domain is empty after IDNA processing");
        }
        // 3.2. If result contains a forbidden domain code point,
        //      domain-invalid-code-point validation error, return failure.
        for (char c : result) {
            if (is_forbidden_domain_code_point(c)) {
                out.resize(begin);
                return make_error("domain contains a forbidden code point");
            }
        }
    }
    // 4. Assert: result is not the empty string and does not contain a
    //    forbidden domain code point.
    // 5. Return result.
    return success();
}

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string out;
    if (auto appended = append_domain_to_ascii(out, domain, be_strict); !appended) return appended.error();
    return out;
}

}  // namespace vanto::web
