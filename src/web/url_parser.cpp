// The basic URL parser of the WHATWG URL Standard, without state override.
//
// The state machine follows the standard state by state, but instead of
// building a record of separate components and serialising it afterwards it
// writes the serialisation directly: the components are produced in the order
// in which they are serialised, so each one is appended to the href and its
// offsets are noted. Path segments are appended as they are read; dot segments
// and path shortening then only cut the end of the buffer.
//
// The input is processed byte by byte. Every code point the state machine
// looks at is ASCII and every percent-encode set contains all non-ASCII code
// points, so on well-formed UTF-8 this gives the same result as walking code
// points; parse_url makes sure the input is well-formed first.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "web/host_parser.h"
#include "web/percent_encoding.h"
#include "web/url.h"
#include "web/url_ascii.h"
#include "web/url_utf8.h"

namespace vanto::web {
namespace {

// Percent-encoding can triple the input, and invalid UTF-8 is first replaced by
// three-byte U+FFFD sequences; this bound keeps every offset within 32 bits.
constexpr std::size_t max_input_length = std::size_t{256} << 20;

// Lies outside 0 to 255, so no input byte can be mistaken for it, not even a NUL.
constexpr int end_of_input = -1;

enum class ParserState : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Failed goes with a reason in failure_, which fail() sets; run() turns it into the returned
// error.
enum class Step : std::uint8_t { proceed, failed };

bool is_windows_drive_letter(std::string_view text) noexcept {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// The stricter form matters where a path already written is examined: there a drive letter has had
// its '|' turned into ':'.
bool is_normalized_windows_drive_letter(std::string_view text) noexcept {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// The letter pair must be a whole segment: "C:", "C|/x" and "C:?q" count, but "C:x" doesn't.
bool starts_with_windows_drive_letter(std::string_view text) noexcept {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    if (text.size() == 2) return true;
    const char third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Only `text` is folded, so `lower` has to be lower case already or it can never match.
bool equals_ascii_case_insensitive(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (to_ascii_lower(text[i]) != lower[i]) return false;
    }
    return true;
}

// Segments are compared after percent-encoding. The path set leaves '%' alone, so an escaped dot
// arrives here as typed, in either case.
bool is_single_dot_segment(std::string_view segment) noexcept {
    return segment == "." || equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) noexcept {
    return segment == ".." || equals_ascii_case_insensitive(segment, ".%2e") ||
           equals_ascii_case_insensitive(segment, "%2e.") || equals_ascii_case_insensitive(segment, "%2e%2e");
}

// The cast is exact while href_ stays within 32 bits; finish() refuses a longer one before a Url
// is made from it.
std::uint32_t offset(std::size_t position) noexcept { return static_cast<std::uint32_t>(position); }

struct InputCleanups {
    bool has_non_ascii = false;
    bool has_tab_or_newline = false;
};

// Whether any byte of `word` is below `limit`, which is at most 0x80.
constexpr bool has_byte_below(std::uint64_t word, std::uint8_t limit) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    // A byte below the limit borrows when the limit is subtracted and so gets its high bit set;
    // ~word rules out bytes that had that bit from the start. A borrow can spill into the next
    // byte, but only when a lower byte already matched, so the yes-or-no answer is exact. With
    // limit 0x0E, byte 0x0D gives 0xFF and counts, while 0x0E gives 0 and does not.
    return ((word - ones * limit) & ~word & high_bits) != 0;
}

// Eight bytes at a time: most URLs need neither UTF-8 repair nor the removal
// of tabs and newlines, and this tells so without a branch per byte.
InputCleanups find_input_cleanups(std::string_view input) noexcept {
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    std::uint64_t all_bits = 0;
    bool maybe_tab_or_newline = false;
    std::size_t at = 0;
    for (; at + 8 <= input.size(); at += 8) {
        std::uint64_t word;
        // The copy avoids reading the text through a misaligned pointer. Byte order doesn't
        // matter, as both tests ask about any byte of the word.
        std::memcpy(&word, input.data() + at, sizeof word);
        all_bits |= word;
        maybe_tab_or_newline |= has_byte_below(word, '\r' + 1);
    }
    for (; at < input.size(); ++at) {
        const auto byte = static_cast<unsigned char>(input[at]);
        all_bits |= byte;
        maybe_tab_or_newline |= byte <= '\r';
    }
    InputCleanups cleanups;
    cleanups.has_non_ascii = (all_bits & high_bits) != 0;
    // The quick test also catches other control bytes up to 0x0D, such as NUL, so a hit is
    // confirmed by a second, exact pass; inputs without a hit skip it.
    cleanups.has_tab_or_newline =
        maybe_tab_or_newline && std::any_of(input.begin(), input.end(), is_ascii_tab_or_newline);
    return cleanups;
}

// The first segment of a non-opaque serialised path ("/C:/x" gives "C:").
std::string_view first_path_segment(std::string_view path) noexcept {
    if (path.empty()) return path;
    // Drops the leading '/', without which the search below would stop at once and return an empty
    // segment.
    path.remove_prefix(1);
    return path.substr(0, path.find('/'));
}

}  // namespace

// Good for one run() only: the flags are never reset and finish() moves href_ into the result. The
// state methods read input_ through pointer_, while the writing methods append to href_ and note
// offsets in components_. Those offsets hold only because components are written in href order and
// later cuts stay within the path.
class UrlParser {
public:
    UrlParser(std::string_view input, const Url* base) : input_(input), base_(base) {
        // Room for a copy of the input plus added separators; percent-encoding or a long base can
        // still make the buffer grow.
        href_.reserve(input.size() + 16);
    }

    Result<Url> run();

private:
    // Takes positions before the start as well as past the end, and goes through unsigned char so
    // that bytes from 0x80 up don't turn negative.
    int code_point_at(std::ptrdiff_t pointer) const noexcept {
        if (pointer < 0 || static_cast<std::size_t>(pointer) >= input_.size()) return end_of_input;
        return static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer)]);
    }
    bool at_end() const noexcept { return pointer_ >= static_cast<std::ptrdiff_t>(input_.size()); }
    // The input after the current code point.
    std::string_view remaining() const noexcept {
        const auto next = static_cast<std::size_t>(pointer_ + 1);
        return next >= input_.size() ? std::string_view() : input_.substr(next);
    }
    // The input from the current code point on.
    std::string_view rest_from_pointer() const noexcept {
        return at_end() ? std::string_view() : input_.substr(static_cast<std::size_t>(pointer_));
    }
    std::string_view input_between(std::size_t begin, std::ptrdiff_t end) const noexcept {
        return input_.substr(begin, static_cast<std::size_t>(end) - begin);
    }
    bool special() const noexcept { return is_special(components_.scheme_type); }
    bool is_file() const noexcept { return components_.scheme_type == SchemeType::file; }
    bool base_is_file() const noexcept { return base_ != nullptr && base_->scheme_type() == SchemeType::file; }
    // The code points that end the authority, its host and its port.
    bool is_authority_terminator(int c) const noexcept {
        // The backslash ends an authority only for special schemes, so this must not be asked
        // before the scheme type is known.
        return c == end_of_input || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }

    Step fail(std::string reason) {
        failure_ = std::move(reason);
        return Step::failed;
    }

    // Contract of the state methods: each gets the code point at pointer_ and may move pointer_,
    // and run() then adds one. A state that wants the next state to see the same code point steps
    // back first; one that has taken a whole run leaves pointer_ on the run's last byte.
    Step run_state(int c);
    Step scheme_start_state(int c);
    Step scheme_state(int c);
    Step no_scheme_state(int c);
    Step special_relative_or_authority_state(int c);
    Step path_or_authority_state(int c);
    Step relative_state(int c);
    Step relative_slash_state(int c);
    Step special_authority_slashes_state(int c);
    Step special_authority_ignore_slashes_state(int c);
    Step authority_state(int c);
    Step host_state(int c);
    Step port_state(int c);
    Step file_state(int c);
    Step file_slash_state(int c);
    Step file_host_state(int c);
    Step path_start_state(int c);
    Step path_state(int c);
    Step opaque_path_state(int c);
    Step query_state(int c);
    Step fragment_state(int c);

    // Writing the serialisation, component by component.
    void write_scheme(std::string_view lower_case_scheme);
    void begin_authority();
    void append_to_username(std::string_view text);
    void append_to_password(std::string_view text);
    void append_credentials(std::string_view buffer);
    void end_userinfo();
    Step write_parsed_host(std::string_view buffer);
    void write_host(std::string_view serialized_host);
    void write_port(std::uint32_t port);
    void copy_base_authority();
    void start_path();
    void copy_base_path();
    void copy_base_query();
    void open_path_segment();
    void close_path_segment(int terminator);
    void shorten_path();
    void start_query();
    void start_fragment();
    Result<Url> finish();

    // A view only: the text belongs to parse_url or its caller and must outlive the run.
    std::string_view input_;
    // May be null. no_scheme_state refuses a null base, so the relative states can use it without
    // asking; the file states can be reached without one and check base_is_file().
    const Url* base_;
    std::string href_;
    UrlComponents components_;
    ParserState state_ = ParserState::scheme_start;
    // Signed, because stepping back from the first code point puts it at -1 until run() adds one.
    std::ptrdiff_t pointer_ = 0;
    std::string failure_;

    // In the authority, host and file host states the standard's buffer is a
    // run of the input, so only its start is kept; the port state keeps the
    // number instead.
    std::size_t buffer_begin_ = 0;
    // Shared by the authority and file host states, which is possible because one parse enters at
    // most one of them.
    bool buffer_started_ = false;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    // Set at the first ':' of the credentials, even if nothing follows it; password_started_ waits
    // for actual password text. "u:@h" sets only this one and is written as "u@h".
    bool password_token_seen_ = false;
    std::uint32_t port_value_ = 0;
    bool port_digits_seen_ = false;

    bool password_started_ = false;
    // Makes start_path() act once, so each state that may be first to reach the path can call it.
    bool path_started_ = false;
    bool path_ended_ = false;
    // In the path state the buffer is the open segment at the end of href_.
    bool segment_open_ = false;
    // Index just after the segment's '/', so segment_begin_ - 1 is where to cut to remove the
    // segment with its slash.
    std::size_t segment_begin_ = 0;
};

Result<Url> UrlParser::run() {
    for (;; ++pointer_) {
        if (run_state(code_point_at(pointer_)) == Step::failed) return make_error(std::move(failure_));
        // Tested after the state has run and before the increment: the end of input is itself
        // handed to a state once, and a state that steps back from it keeps the loop going so the
        // next state sees the end too.
        if (at_end()) break;
    }
    return finish();
}

Step UrlParser::run_state(int c) {
    switch (state_) {
        case ParserState::scheme_start: return scheme_start_state(c);
        case ParserState::scheme: return scheme_state(c);
        case ParserState::no_scheme: return no_scheme_state(c);
        case ParserState::special_relative_or_authority: return special_relative_or_authority_state(c);
        case ParserState::path_or_authority: return path_or_authority_state(c);
        case ParserState::relative: return relative_state(c);
        case ParserState::relative_slash: return relative_slash_state(c);
        case ParserState::special_authority_slashes: return special_authority_slashes_state(c);
        case ParserState::special_authority_ignore_slashes: return special_authority_ignore_slashes_state(c);
        case ParserState::authority: return authority_state(c);
        case ParserState::host: return host_state(c);
        case ParserState::port: return port_state(c);
        case ParserState::file: return file_state(c);
        case ParserState::file_slash: return file_slash_state(c);
        case ParserState::file_host: return file_host_state(c);
        case ParserState::path_start: return path_start_state(c);
        case ParserState::path: return path_state(c);
        case ParserState::opaque_path: return opaque_path_state(c);
        case ParserState::query: return query_state(c);
        case ParserState::fragment: return fragment_state(c);
    }
    return fail("unknown parser state");
}

Step UrlParser::scheme_start_state(int c) {
    if (c != end_of_input && is_ascii_alpha(static_cast<char>(c))) {
        state_ = ParserState::scheme;
    } else {
        // Stepping back lets no_scheme_state see this code point. This also holds for empty input,
        // where pointer_ becomes -1 and the end is read again.
        state_ = ParserState::no_scheme;
        --pointer_;
    }
    return Step::proceed;
}

Step UrlParser::scheme_state(int c) {
    auto is_scheme_code_point = [](int byte) {
        return byte != end_of_input &&
               (is_ascii_alphanumeric(static_cast<char>(byte)) || byte == '+' || byte == '-' || byte == '.');
    };
    if (is_scheme_code_point(c)) {
        while (is_scheme_code_point(code_point_at(pointer_ + 1))) ++pointer_;
        // pointer_ now rests on the last scheme code point, so the next call gets the first one
        // that cannot belong to a scheme.
        return Step::proceed;
    }
    if (c != ':') {
        // Not a scheme after all: read the whole input again as relative.
        state_ = ParserState::no_scheme;
        pointer_ = -1;
        return Step::proceed;
    }

    // The scheme state's buffer is always the input before the ':'.
    const std::string_view written = input_between(0, pointer_);
    // Nothing has been written to href_ before this, so a text that turns out to have no scheme
    // needs no undoing.
    for (char byte : written) href_.push_back(to_ascii_lower(byte));
    components_.scheme_end = offset(href_.size());
    components_.scheme_type = scheme_type(std::string_view(href_).substr(0, components_.scheme_end));
    href_.push_back(':');

    if (is_file()) {
        state_ = ParserState::file;
    } else if (special() && base_ != nullptr && base_->scheme_type() == components_.scheme_type) {
        state_ = ParserState::special_relative_or_authority;
    } else if (special()) {
        state_ = ParserState::special_authority_slashes;
    } else if (!remaining().empty() && remaining().front() == '/') {
        state_ = ParserState::path_or_authority;
        ++pointer_;
    } else {
        components_.has_opaque_path = true;
        // Called here because opaque_path_state appends at once and doesn't start the path itself.
        start_path();
        state_ = ParserState::opaque_path;
    }
    return Step::proceed;
}

Step UrlParser::no_scheme_state(int c) {
    // An opaque path has no segments to resolve against, so such a base accepts nothing but a
    // fragment; even empty input fails.
    if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
        return fail("relative URL without a usable base");
    }
    // Only the fragment is replaced: "#f" against "mailto:x?q" gives "mailto:x?q#f".
    if (base_->has_opaque_path() && c == '#') {
        write_scheme(base_->scheme());
        components_.has_opaque_path = true;
        copy_base_path();
        copy_base_query();
        start_fragment();
        state_ = ParserState::fragment;
        return Step::proceed;
    }
    state_ = base_is_file() ? ParserState::file : ParserState::relative;
    --pointer_;
    return Step::proceed;
}

Step UrlParser::special_relative_or_authority_state(int c) {
    // Two slashes after the base's own scheme mean a new authority; anything else, a single slash
    // included, is resolved against the base.
    if (c == '/' && remaining().starts_with('/')) {
        state_ = ParserState::special_authority_ignore_slashes;
        ++pointer_;
    } else {
        state_ = ParserState::relative;
        --pointer_;
    }
    return Step::proceed;
}

Step UrlParser::path_or_authority_state(int c) {
    if (c == '/') {
        state_ = ParserState::authority;
    } else {
        state_ = ParserState::path;
        --pointer_;
    }
    return Step::proceed;
}

Step UrlParser::relative_state(int c) {
    // "http:foo" against an http base has written its scheme already.
    if (href_.empty()) write_scheme(base_->scheme());
    // The scheme has to be written before this line, since special() reads the type that
    // write_scheme() stores.
    if (c == '/' || (special() && c == '\\')) {
        state_ = ParserState::relative_slash;
        return Step::proceed;
    }
    // Every remaining case keeps the base's authority and starts from its path, so both are copied
    // before c is looked at. "?x" then keeps the whole path, and "#f" the query too.
    copy_base_authority();
    copy_base_path();
    if (c == '?') {
        start_query();
        state_ = ParserState::query;
    } else if (c == '#') {
        copy_base_query();
        start_fragment();
        state_ = ParserState::fragment;
    } else if (c != end_of_input) {
        shorten_path();
        state_ = ParserState::path;
        --pointer_;
    } else {
        // Empty input gives the base without its fragment.
        copy_base_query();
    }
    return Step::proceed;
}

Step UrlParser::relative_slash_state(int c) {
    // Two slashes replace the authority. A special scheme also takes backslashes and then skips
    // further slashes; other schemes go straight to the authority.
    if (special() && (c == '/' || c == '\\')) {
        state_ = ParserState::special_authority_ignore_slashes;
    } else if (c == '/') {
        state_ = ParserState::authority;
    } else {
        // A single slash keeps only the authority; the base's path and query are not copied. The
        // slash is already consumed, and the path state writes its own.
        copy_base_authority();
        state_ = ParserState::path;
        --pointer_;
    }
    return Step::proceed;
}

Step UrlParser::special_authority_slashes_state(int c) {
    state_ = ParserState::special_authority_ignore_slashes;
    if (c == '/' && remaining().starts_with('/')) {
        ++pointer_;
    } else {
        --pointer_;
    }
    return Step::proceed;
}

Step UrlParser::special_authority_ignore_slashes_state(int c) {
    if (c != '/' && c != '\\') {
        state_ = ParserState::authority;
        --pointer_;
    }
    return Step::proceed;
}

Step UrlParser::authority_state(int c) {
    if (!buffer_started_) {
        buffer_started_ = true;
        // The buffer begins at the first code point seen here and moves past each '@', so at the
        // terminator it holds just the host and port.
        buffer_begin_ = static_cast<std::size_t>(pointer_);
        begin_authority();
    }
    if (c == '@') {
        // An '@' before the last one belongs to the credentials: "a@b@h" gives the username
        // "a%40b". The userinfo set doesn't encode '%', so this escape isn't escaped again.
        if (at_sign_seen_) append_credentials("%40");
        at_sign_seen_ = true;
        append_credentials(input_between(buffer_begin_, pointer_));
        buffer_begin_ = static_cast<std::size_t>(pointer_) + 1;
    } else if (is_authority_terminator(c)) {
        if (at_sign_seen_ && static_cast<std::ptrdiff_t>(buffer_begin_) == pointer_) {
            return fail("credentials without a host");
        }
        // The host state reads the buffer again from its start.
        pointer_ = static_cast<std::ptrdiff_t>(buffer_begin_) - 1;
        state_ = ParserState::host;
    } else {
        // Skips ahead to just before the next code point that matters here, as the bytes between
        // are only text of the buffer.
        for (int next = code_point_at(pointer_ + 1); next != '@' && !is_authority_terminator(next);
             next = code_point_at(pointer_ + 1)) {
            ++pointer_;
        }
    }
    return Step::proceed;
}

Step UrlParser::host_state(int c) {
    // Inside brackets a ':' belongs to an IPv6 address such as "[::1]" and doesn't start a port.
    if (c == ':' && !inside_brackets_) {
        const std::string_view buffer = input_between(buffer_begin_, pointer_);
        if (buffer.empty()) return fail("port without a host");
        if (write_parsed_host(buffer) == Step::failed) return Step::failed;
        state_ = ParserState::port;
    } else if (is_authority_terminator(c)) {
        const std::string_view buffer = input_between(buffer_begin_, pointer_);
        if (special() && buffer.empty()) return fail("special URL without a host");
        if (write_parsed_host(buffer) == Step::failed) return Step::failed;
        state_ = ParserState::path_start;
        // The terminator is read again, because the path, query or fragment starts with it.
        --pointer_;
    } else if (c == '[') {
        inside_brackets_ = true;
    } else if (c == ']') {
        inside_brackets_ = false;
    } else {
        for (int next = code_point_at(pointer_ + 1);
             next != ':' && next != '[' && next != ']' && !is_authority_terminator(next);
             next = code_point_at(pointer_ + 1)) {
            ++pointer_;
        }
    }
    return Step::proceed;
}

Step UrlParser::port_state(int c) {
    if (c != end_of_input && is_ascii_digit(static_cast<char>(c))) {
        // Stop growing past the largest port; leading zeros are allowed.
        if (port_value_ <= 0xFFFF) port_value_ = port_value_ * 10 + static_cast<std::uint32_t>(c - '0');
        // Tells "h:0" from "h:": a colon without digits is accepted and simply leaves no port.
        port_digits_seen_ = true;
        return Step::proceed;
    }
    if (!is_authority_terminator(c)) return fail("port is not a number");
    if (port_digits_seen_) {
        // The value stops growing once above 65535, so a long run of digits cannot wrap round to a
        // valid port and is refused here.
        if (port_value_ > 0xFFFF) return fail("port is out of range");
        write_port(port_value_);
    }
    state_ = ParserState::path_start;
    --pointer_;
    return Step::proceed;
}

Step UrlParser::file_state(int c) {
    // href_ is empty when the text had no scheme and the base is a file URL; otherwise
    // scheme_state has written "file:".
    if (href_.empty()) write_scheme("file");
    if (c == '/' || c == '\\') {
        state_ = ParserState::file_slash;
        return Step::proceed;
    }
    if (!base_is_file()) {
        write_host("");
        state_ = ParserState::path;
        --pointer_;
        return Step::proceed;
    }
    write_host(base_->host());
    copy_base_path();
    if (c == '?') {
        start_query();
        state_ = ParserState::query;
    } else if (c == '#') {
        copy_base_query();
        start_fragment();
        state_ = ParserState::fragment;
    } else if (c != end_of_input) {
        if (!starts_with_windows_drive_letter(rest_from_pointer())) {
            shorten_path();
        } else {
            href_.resize(components_.path_begin);
        }
        state_ = ParserState::path;
        --pointer_;
    } else {
        copy_base_query();
    }
    return Step::proceed;
}

Step UrlParser::file_slash_state(int c) {
    if (c == '/' || c == '\\') {
        state_ = ParserState::file_host;
        return Step::proceed;
    }
    if (base_is_file()) {
        write_host(base_->host());
        start_path();
        const std::string_view base_drive = first_path_segment(base_->path());
        if (!starts_with_windows_drive_letter(rest_from_pointer()) && is_normalized_windows_drive_letter(base_drive)) {
            href_.push_back('/');
            href_.append(base_drive);
        }
    } else {
        write_host("");
    }
    state_ = ParserState::path;
    --pointer_;
    return Step::proceed;
}

Step UrlParser::file_host_state(int c) {
    if (!buffer_started_) {
        buffer_started_ = true;
        buffer_begin_ = static_cast<std::size_t>(pointer_);
    }
    if (c != end_of_input && c != '/' && c != '\\' && c != '?' && c != '#') return Step::proceed;

    const std::string_view buffer = input_between(buffer_begin_, pointer_);
    // Covers both ways out below, so that the path states see the code point that ended the
    // buffer.
    --pointer_;
    if (is_windows_drive_letter(buffer)) {
        // "file://C|/x": the drive letter was never a host; it becomes the
        // first path segment, still open in the path state.
        write_host("");
        start_path();
        open_path_segment();
        href_.append(buffer);
        state_ = ParserState::path;
        return Step::proceed;
    }
    if (buffer.empty()) {
        write_host("");
    } else {
        if (write_parsed_host(buffer) == Step::failed) return Step::failed;
        if (std::string_view(href_).substr(components_.host_begin) == "localhost") {
            href_.resize(components_.host_begin);
            components_.host_end = components_.host_begin;
        }
    }
    state_ = ParserState::path_start;
    return Step::proceed;
}

Step UrlParser::path_start_state(int c) {
    start_path();
    if (special()) {
        state_ = ParserState::path;
        if (c != '/' && c != '\\') --pointer_;
    } else if (c == '?') {
        start_query();
        state_ = ParserState::query;
    } else if (c == '#') {
        start_fragment();
        state_ = ParserState::fragment;
    } else if (c != end_of_input) {
        state_ = ParserState::path;
        if (c != '/') --pointer_;
    }
    return Step::proceed;
}

Step UrlParser::path_state(int c) {
    // Needed for states that come here directly, such as relative_slash_state; after
    // path_start_state it does nothing.
    start_path();
    const bool ends_segment = c == end_of_input || c == '/' || (special() && c == '\\') || c == '?' || c == '#';
    if (ends_segment) {
        close_path_segment(c);
        if (c == '?') {
            start_query();
            state_ = ParserState::query;
        } else if (c == '#') {
            start_fragment();
            state_ = ParserState::fragment;
        }
        return Step::proceed;
    }
    // Take the whole run up to the end of the segment at once.
    const auto run_begin = static_cast<std::size_t>(pointer_);
    std::size_t run_end = run_begin;
    // c isn't a terminator here, so the run holds at least one byte and the parser moves forward.
    while (run_end < input_.size()) {
        const char byte = input_[run_end];
        if (byte == '/' || byte == '?' || byte == '#' || (byte == '\\' && special())) break;
        ++run_end;
    }
    if (!segment_open_) open_path_segment();
    append_percent_encoded(href_, input_.substr(run_begin, run_end - run_begin), PercentEncodeSet::path);
    pointer_ = static_cast<std::ptrdiff_t>(run_end) - 1;
    return Step::proceed;
}

Step UrlParser::opaque_path_state(int c) {
    if (c == '?') {
        start_query();
        state_ = ParserState::query;
        return Step::proceed;
    }
    if (c == '#') {
        start_fragment();
        state_ = ParserState::fragment;
        return Step::proceed;
    }
    if (c == end_of_input) return Step::proceed;

    const auto run_begin = static_cast<std::size_t>(pointer_);
    std::size_t run_end = run_begin;
    while (run_end < input_.size() && input_[run_end] != '?' && input_[run_end] != '#') ++run_end;
    std::string_view run = input_.substr(run_begin, run_end - run_begin);
    // A space right before the query or fragment is escaped, so that the path
    // cannot end in a space that later editing of the URL would strip.
    const bool escape_last_space = run_end < input_.size() && run.back() == ' ';
    if (escape_last_space) run.remove_suffix(1);
    // Only control and non-ASCII bytes are escaped in an opaque path; inner spaces and quotes stay
    // as they are.
    append_percent_encoded(href_, run, PercentEncodeSet::c0_control);
    if (escape_last_space) href_.append("%20");
    pointer_ = static_cast<std::ptrdiff_t>(run_end) - 1;
    return Step::proceed;
}

Step UrlParser::query_state(int c) {
    if (c == '#') {
        start_fragment();
        state_ = ParserState::fragment;
        return Step::proceed;
    }
    if (c == end_of_input) return Step::proceed;

    const auto run_begin = static_cast<std::size_t>(pointer_);
    std::size_t run_end = input_.find('#', run_begin);
    if (run_end == std::string_view::npos) run_end = input_.size();
    // The special set differs only in also escaping '\'', which becomes "%27".
    append_percent_encoded(href_, input_.substr(run_begin, run_end - run_begin),
                           special() ? PercentEncodeSet::special_query : PercentEncodeSet::query);
    pointer_ = static_cast<std::ptrdiff_t>(run_end) - 1;
    return Step::proceed;
}

Step UrlParser::fragment_state(int c) {
    if (c == end_of_input) return Step::proceed;
    // Nothing ends a fragment, so the rest is taken at once; a further '#' is kept as it is.
    append_percent_encoded(href_, rest_from_pointer(), PercentEncodeSet::fragment);
    pointer_ = static_cast<std::ptrdiff_t>(input_.size()) - 1;
    return Step::proceed;
}

void UrlParser::write_scheme(std::string_view lower_case_scheme) {
    href_.append(lower_case_scheme);
    components_.scheme_end = offset(href_.size());
    components_.scheme_type = scheme_type(lower_case_scheme);
    href_.push_back(':');
}

void UrlParser::begin_authority() {
    href_.append("//");
    components_.has_host = true;
    components_.username_begin = offset(href_.size());
}

void UrlParser::append_to_username(std::string_view text) {
    append_percent_encoded(href_, text, PercentEncodeSet::userinfo);
}

void UrlParser::append_to_password(std::string_view text) {
    if (text.empty()) return;
    if (!password_started_) {
        // The ':' is only written once the password is non-empty.
        password_started_ = true;
        components_.username_end = offset(href_.size());
        href_.push_back(':');
        components_.password_begin = offset(href_.size());
    }
    append_percent_encoded(href_, text, PercentEncodeSet::userinfo);
}

void UrlParser::append_credentials(std::string_view buffer) {
    if (!password_token_seen_) {
        // Only the first ':' of the credentials separates; later ones are password text and are
        // escaped. For "a:b:c" the password is "b%3Ac".
        const std::size_t colon = buffer.find(':');
        append_to_username(buffer.substr(0, colon));
        if (colon == std::string_view::npos) return;
        password_token_seen_ = true;
        buffer.remove_prefix(colon + 1);
    }
    append_to_password(buffer);
}

void UrlParser::end_userinfo() {
    // The file states come here without having opened an authority; the others have already
    // written the "//".
    if (!components_.has_host) begin_authority();
    if (password_started_) {
        components_.password_end = offset(href_.size());
    } else {
        components_.username_end = offset(href_.size());
        // Without a password its range is empty and sits at the end of the username, before any
        // '@'.
        components_.password_begin = components_.password_end = components_.username_end;
    }
    if (components_.username_end != components_.username_begin || password_started_) href_.push_back('@');
    components_.host_begin = offset(href_.size());
}

Step UrlParser::write_parsed_host(std::string_view buffer) {
    // Must come first: it fixes host_begin, and the host is appended to href_ right behind it.
    end_userinfo();
    if (auto host = append_parsed_host(href_, buffer, !special()); !host) return fail(host.error().message);
    components_.host_end = offset(href_.size());
    return Step::proceed;
}

void UrlParser::write_host(std::string_view serialized_host) {
    end_userinfo();
    href_.append(serialized_host);
    components_.host_end = offset(href_.size());
}

void UrlParser::write_port(std::uint32_t port) {
    // A default port goes into neither href_ nor components_, so port() reports it as absent and
    // equal URLs have equal text.
    if (default_port(components_.scheme_type) == port) return;
    components_.port = port;
    href_.push_back(':');
    href_.append(std::to_string(port));
}

void UrlParser::copy_base_authority() {
    // A base with a null host contributes no "//", and start_path() then sets the empty ranges.
    if (!base_->has_host()) return;
    begin_authority();
    // The base's parts were encoded when it was parsed, so they are appended as they are; encoding
    // them again could only add risk of change.
    href_.append(base_->username());
    if (!base_->password().empty()) {
        password_started_ = true;
        components_.username_end = offset(href_.size());
        href_.push_back(':');
        components_.password_begin = offset(href_.size());
        href_.append(base_->password());
    }
    end_userinfo();
    href_.append(base_->host());
    components_.host_end = offset(href_.size());
    if (auto port = base_->port()) write_port(*port);
}

void UrlParser::start_path() {
    if (path_started_) return;
    path_started_ = true;
    if (!components_.has_host) {
        // A null host: every authority component is an empty range after ':'.
        const std::uint32_t after_scheme = components_.scheme_end + 1;
        components_.username_begin = components_.username_end = after_scheme;
        components_.password_begin = components_.password_end = after_scheme;
        components_.host_begin = components_.host_end = after_scheme;
    }
    // Has to run after the host and port are written, as all cuts of the path stop at this offset.
    components_.path_begin = offset(href_.size());
}

void UrlParser::copy_base_path() {
    start_path();
    href_.append(base_->path());
}

void UrlParser::copy_base_query() {
    // An empty query is not a missing one: it still writes its '?'.
    if (auto query = base_->query()) {
        start_query();
        href_.append(*query);
    }
}

void UrlParser::open_path_segment() {
    href_.push_back('/');
    segment_begin_ = href_.size();
    segment_open_ = true;
}

void UrlParser::close_path_segment(int terminator) {
    // A terminator with no open segment stands for an empty one, which is how "/a/" keeps its
    // final slash and "/a//b" its double one.
    if (!segment_open_) open_path_segment();
    segment_open_ = false;
    const std::string_view segment = std::string_view(href_).substr(segment_begin_);
    const bool slash_follows = terminator == '/' || (special() && terminator == '\\');
    if (is_double_dot_segment(segment)) {
        // "/a/b/.." is cut to "/a/b", then shorten_path() leaves "/a", and the '/' pushed below
        // gives "/a/". If a slash follows, the next segment brings its own '/' instead, so
        // "/a/b/../c" ends as "/a/c".
        href_.resize(segment_begin_ - 1);
        shorten_path();
        if (!slash_follows) href_.push_back('/');
    } else if (is_single_dot_segment(segment)) {
        href_.resize(segment_begin_ - 1);
        if (!slash_follows) href_.push_back('/');
    } else if (is_file() && segment_begin_ - 1 == components_.path_begin && is_windows_drive_letter(segment)) {
        // "/C|/x" becomes "/C:/x", but only as the first segment of a file path; elsewhere the '|'
        // stays.
        href_[segment_begin_ + 1] = ':';
    }
}

void UrlParser::shorten_path() {
    const std::size_t path_begin = components_.path_begin;
    // Going up from an empty path does nothing. Without this test, the search below would find a
    // slash of the authority and cut into it.
    if (href_.size() == path_begin) return;
    const std::size_t last_slash = href_.rfind('/');
    if (is_file() && last_slash == path_begin &&
        is_normalized_windows_drive_letter(std::string_view(href_).substr(path_begin + 1))) {
        return;
    }
    href_.resize(last_slash);
}

void UrlParser::start_query() {
    start_path();
    components_.path_end = offset(href_.size());
    path_ended_ = true;
    href_.push_back('?');
    components_.query_begin = offset(href_.size());
}

void UrlParser::start_fragment() {
    start_path();
    // If there is a query, start_query() has set path_end already; setting it here again would
    // count the query as part of the path.
    if (!path_ended_) {
        components_.path_end = offset(href_.size());
        path_ended_ = true;
    }
    href_.push_back('#');
    components_.fragment_begin = offset(href_.size());
}

Result<Url> UrlParser::finish() {
    // Offsets are 32-bit; only a relative input against a base of gigabytes
    // could reach this.
    if (href_.size() > UrlComponents::absent - 2) return make_error("URL is too long");
    start_path();
    if (!path_ended_) components_.path_end = offset(href_.size());

    // A path that starts with an empty segment and has no host in front of it
    // would read back as a host ("web+demo://x"); "/." keeps it a path.
    const std::string_view path = std::string_view(href_).substr(
        components_.path_begin, components_.path_end - components_.path_begin);
    if (!components_.has_host && !components_.has_opaque_path && path.starts_with("//")) {
        href_.insert(components_.path_begin, "/.");
        // For "web+demo:/.//x" the path is "//x" and href_ regains the "/." before it. Moving
        // path_begin past the inserted bytes keeps them out of path(); offsets before the path
        // don't change.
        components_.path_begin += 2;
        components_.path_end += 2;
        // An absent offset must not be moved: adding 2 would wrap it to 1, a position that looks
        // real.
        if (components_.query_begin != UrlComponents::absent) components_.query_begin += 2;
        if (components_.fragment_begin != UrlComponents::absent) components_.fragment_begin += 2;
    }
    return Url(std::move(href_), components_);
}

Result<Url> parse_url(std::string_view input, const Url* base) {
    // An invalid byte can become three bytes of U+FFFD and then nine when escaped, so 256 MiB can
    // grow to 2.25 GiB, still below 4 GiB.
    if (input.size() > max_input_length) return make_error("URL is too long");

    const InputCleanups cleanups = find_input_cleanups(input);
    std::string well_formed;
    if (cleanups.has_non_ascii && !is_valid_utf8(input)) {
        well_formed = utf8_decode_without_bom(input);
        // From here on input views the local string, which lives until run() has returned; the Url
        // owns its own text.
        input = well_formed;
    }

    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);

    std::string without_tabs_and_newlines;
    if (cleanups.has_tab_or_newline) {
        without_tabs_and_newlines.reserve(input.size());
        for (char c : input) {
            if (!is_ascii_tab_or_newline(c)) without_tabs_and_newlines.push_back(c);
        }
        input = without_tabs_and_newlines;
    }

    return UrlParser(input, base).run();
}

}  // namespace vanto::web
