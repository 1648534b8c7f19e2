// UTS #46 ToASCII through ICU's UIDNA interface.

#include <unicode/uidna.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "web/domain_to_ascii.h"

namespace vanto::web {
namespace {

struct UidnaCloser {
    void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};
using UidnaHandle = std::unique_ptr<UIDNA, UidnaCloser>;

// https://url.spec.whatwg.org/#concept-domain-to-ascii, step 1's options:
// CheckBidi and CheckJoiners true, Transitional_Processing false,
// UseSTD3ASCIIRules beStrict (CheckHyphens false and VerifyDnsLength
// beStrict are applied to ICU's errors, in relevant_errors).
UidnaHandle open_uts46(bool be_strict) {
    std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII;
    if (be_strict) options |= UIDNA_USE_STD3_RULES;
    UErrorCode status = U_ZERO_ERROR;
    UidnaHandle idna(uidna_openUTS46(options, &status));
    if (U_FAILURE(status)) return nullptr;
    return idna;
}

// An ICU UTS #46 object is immutable and safe to share between threads, so
// each configuration is opened once, on first use.
const UIDNA* uts46_for(bool be_strict) {
    static const UidnaHandle lenient = open_uts46(false);
    static const UidnaHandle strict = open_uts46(true);
    return be_strict ? strict.get() : lenient.get();
}

// ICU reports more than the URL Standard asks for: CheckHyphens is off, and
// DNS length checks (which include empty labels) only apply when strict.
std::uint32_t relevant_errors(std::uint32_t errors, bool be_strict) {
    errors &= ~std::uint32_t{UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4};
    if (!be_strict) {
        errors &= ~std::uint32_t{UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG};
    }
    return errors;
}

}  // namespace

Result<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
    const UIDNA* idna = uts46_for(be_strict);
    if (idna == nullptr) return make_error("IDNA processing is unavailable");
    if (domain.size() > INT32_MAX / 4) return make_error("domain is too long for IDNA processing");

    // Punycode can make a label longer than its UTF-8 form; retry once with the
    // size ICU asks for.
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                                   static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status)) return make_error("IDNA processing failed");
        if (relevant_errors(info.errors, be_strict) != 0) return make_error("domain is not a valid IDNA name");
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return make_error("IDNA processing failed");
}

Uts46Library uts46_library() { return Uts46Library::icu; }

}  // namespace vanto::web
