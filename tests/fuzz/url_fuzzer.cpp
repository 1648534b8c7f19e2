// The URL parser on any bytes, alone and against a base. Every URL it returns
// must serialise to ASCII, parse back to the same record (parse(serialise(u))
// == u) and be rebuilt exactly from its components.

#include <array>
#include <string>

#include "fuzz_support.h"
#include "web/url.h"
#include "web/url_utf8.h"

namespace {

using vanto::fuzz::require;
using vanto::web::Url;

std::string rebuilt_href(const Url& url) {
    std::string href(url.scheme());
    href += ':';
    if (url.has_host()) {
        href += "//";
        if (!url.username().empty() || !url.password().empty()) {
            href += url.username();
            if (!url.password().empty()) href.append(":").append(url.password());
            href += '@';
        }
        href += url.host();
        if (url.port()) href.append(":").append(std::to_string(*url.port()));
    } else if (!url.has_opaque_path() && url.path().starts_with("//")) {
        // Without a host, a path that starts with "//" is written after "/." so
        // that it cannot be read back as a host.
        href += "/.";
    }
    href += url.path();
    if (const auto query = url.query()) href.append("?").append(*query);
    if (const auto fragment = url.fragment()) href.append("#").append(*fragment);
    return href;
}

void require_same_record(const Url& a, const Url& b) {
    const std::string_view href = a.href();
    require(a.href() == b.href(), "href survives a second parse", href);
    require(a.scheme() == b.scheme() && a.scheme_type() == b.scheme_type(), "scheme survives", href);
    require(a.username() == b.username() && a.password() == b.password(), "user information survives", href);
    require(a.has_host() == b.has_host() && a.host() == b.host() && a.port() == b.port(), "host and port survive",
            href);
    require(a.path() == b.path() && a.has_opaque_path() == b.has_opaque_path(), "path survives", href);
    require(a.query() == b.query() && a.fragment() == b.fragment(), "query and fragment survive", href);
    require(a.origin() == b.origin(), "origin survives", href);
}

void check(const Url& url) {
    const std::string_view href = url.href();
    require(vanto::web::is_ascii(href), "a serialised URL is ASCII", href);
    require(rebuilt_href(url) == href, "the components rebuild the href", href);
    if (url.port()) require(url.is_special() || url.has_host(), "a port only with a host", href);
    (void)url.origin();

    auto again = vanto::web::parse_url(href);
    require(again.ok(), "a serialised URL parses again", href);
    require_same_record(url, *again);
    // A serialised URL is absolute: a base changes nothing.
    auto elsewhere = vanto::web::parse_url(href, &*again);
    require(elsewhere.ok() && elsewhere->href() == href, "an absolute URL ignores its base", href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::array<std::string, 3> kBases = {"https://vanto.app/a/b?c#d", "vanto://auth/x/y?q",
                                                      "file:///C:/dir/file"};
    const unsigned mode = data[0] % 5;
    const std::string_view input = vanto::fuzz::as_text(data + 1, size - 1);

    if (mode == 0) {
        if (auto url = vanto::web::parse_url(input)) check(*url);
    } else if (mode <= 3) {
        auto base = vanto::web::parse_url(kBases[mode - 1]);
        require(base.ok(), "fixed base parses");
        if (auto url = vanto::web::parse_url(input, &*base)) check(*url);
    } else {
        // The base is the input's own first piece, up to the first NUL.
        const std::size_t nul = input.find('\0');
        if (nul == std::string_view::npos) return 0;
        auto base = vanto::web::parse_url(input.substr(0, nul));
        if (!base) return 0;
        check(*base);
        if (auto url = vanto::web::parse_url(input.substr(nul + 1), &*base)) check(*url);
    }
    return 0;
}
