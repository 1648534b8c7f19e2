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

// https://url.spec.whatwg.org/#concept-basic-url-parser, the states of step
// 9's state machine (each has its own anchor, named at its function below).
// The hostname state is only entered with a state override, which this
// parser does not take.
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

// https://url.spec.whatwg.org/#concept-basic-url-parser
// 9. Keep running the following state machine by switching on state. If after
//    a run pointer points to the EOF code point, go to the next step.
//    Otherwise, increase pointer by 1 and continue with the state machine.
// 10. Return url (here: finish, which closes the serialisation).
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

// https://url.spec.whatwg.org/#scheme-start-state
Step UrlParser::scheme_start_state(int c) {
    // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state
    //    to scheme state. (The scheme state lowercases the whole buffer once.)
    if (c != end_of_input && is_ascii_alpha(static_cast<char>(c))) {
        state_ = ParserState::scheme;
    // 2. Otherwise, if state override is not given, set state to no scheme
    //    state and decrease pointer by 1.
    } else {
        // Stepping back lets no_scheme_state see this code point. This also holds for empty input,
        // where pointer_ becomes -1 and the end is read again.
        state_ = ParserState::no_scheme;
        --pointer_;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#scheme-state
Step UrlParser::scheme_state(int c) {
    auto is_scheme_code_point = [](int byte) {
        return byte != end_of_input &&
               (is_ascii_alphanumeric(static_cast<char>(byte)) || byte == '+' || byte == '-' || byte == '.');
    };
    // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.),
    //    append c, lowercased, to buffer. (The whole run at once.)
    if (is_scheme_code_point(c)) {
        while (is_scheme_code_point(code_point_at(pointer_ + 1))) ++pointer_;
        // pointer_ now rests on the last scheme code point, so the next call gets the first one
        // that cannot belong to a scheme.
        return Step::proceed;
    }
    // 3. Otherwise, if state override is not given, set buffer to the empty
    //    string, state to no scheme state, and start over (from the first
    //    code point in input).
    if (c != ':') {
        // Not a scheme after all: read the whole input again as relative.
        state_ = ParserState::no_scheme;
        pointer_ = -1;
        return Step::proceed;
    }

    // 2. Otherwise, if c is U+003A (:), then:
    // 2.2. Set url's scheme to buffer.
    // The scheme state's buffer is always the input before the ':'.
    const std::string_view written = input_between(0, pointer_);
    // Nothing has been written to href_ before this, so a text that turns out to have no scheme
    // needs no undoing.
    for (char byte : written) href_.push_back(to_ascii_lower(byte));
    components_.scheme_end = offset(href_.size());
    components_.scheme_type = scheme_type(std::string_view(href_).substr(0, components_.scheme_end));
    href_.push_back(':');
    // 2.4. Set buffer to the empty string.

    // 2.5. If url's scheme is "file", then: set state to file state.
    if (is_file()) {
        state_ = ParserState::file;
    // 2.6. Otherwise, if url is special, base is non-null, and base's scheme
    //      is url's scheme: set state to special relative or authority state.
    } else if (special() && base_ != nullptr && base_->scheme_type() == components_.scheme_type) {
        state_ = ParserState::special_relative_or_authority;
    // 2.7. Otherwise, if url is special, set state to special authority
    //      slashes state.
    } else if (special()) {
        state_ = ParserState::special_authority_slashes;
    // 2.8. Otherwise, if remaining starts with an U+002F (/), set state to path
    //      or authority state and increase pointer by 1.
    } else if (!remaining().empty() && remaining().front() == '/') {
        state_ = ParserState::path_or_authority;
        ++pointer_;
    // 2.9. Otherwise, set url's path to the empty string and set state to
    //      opaque path state.
    } else {
        components_.has_opaque_path = true;
        // Called here because opaque_path_state appends at once and doesn't start the path itself.
        start_path();
        state_ = ParserState::opaque_path;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#no-scheme-state
Step UrlParser::no_scheme_state(int c) {
    // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
    //    missing-scheme-non-relative-URL validation error, return failure.
    if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
        return fail("relative URL without a usable base");
    }
    // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's
    //    scheme to base's scheme, url's path to base's path, url's query to
    //    base's query, url's fragment to the empty string, and set state to
    //    fragment state.
    if (base_->has_opaque_path() && c == '#') {
        write_scheme(base_->scheme());
        components_.has_opaque_path = true;
        copy_base_path();
        copy_base_query();
        start_fragment();
        state_ = ParserState::fragment;
        return Step::proceed;
    }
    // 3. Otherwise, if base's scheme is not "file", set state to relative
    //    state and decrease pointer by 1.
    // 4. Otherwise, set state to file state and decrease pointer by 1.
    state_ = base_is_file() ? ParserState::file : ParserState::relative;
    --pointer_;
    return Step::proceed;
}

// https://url.spec.whatwg.org/#special-relative-or-authority-state
Step UrlParser::special_relative_or_authority_state(int c) {
    // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set
    //    state to special authority ignore slashes state and increase pointer
    //    by 1.
    if (c == '/' && remaining().starts_with('/')) {
        state_ = ParserState::special_authority_ignore_slashes;
        ++pointer_;
    // 2. Otherwise, special-scheme-missing-following-solidus validation
    //    error, set state to relative state and decrease pointer by 1.
    } else {
        state_ = ParserState::relative;
        --pointer_;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#path-or-authority-state
Step UrlParser::path_or_authority_state(int c) {
    // 1. If c is U+002F (/), then set state to authority state.
    if (c == '/') {
        state_ = ParserState::authority;
    // 2. Otherwise, set state to path state, and decrease pointer by 1.
    } else {
        state_ = ParserState::path;
        --pointer_;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#relative-state
Step UrlParser::relative_state(int c) {
    // 1. Assert: base's scheme is not "file".
    // 2. Set url's scheme to base's scheme.
    // "http:foo" against an http base has written its scheme already.
    if (href_.empty()) write_scheme(base_->scheme());
    // 3. If c is U+002F (/), then set state to relative slash state.
    // 4. Otherwise, if url is special and c is U+005C (\),
    //    invalid-reverse-solidus validation error, set state to relative
    //    slash state.
    if (c == '/' || (special() && c == '\\')) {
        state_ = ParserState::relative_slash;
        return Step::proceed;
    }
    // 5. Otherwise:
    // 5.1. Set url's username to base's username, url's password to base's
    //      password, url's host to base's host, url's port to base's port,
    //      url's path to a clone of base's path, and url's query to base's
    //      query. (The query is written below, once it is known to stay.)
    copy_base_authority();
    copy_base_path();
    // 5.2. If c is U+003F (?), then set url's query to the empty string, and
    //      state to query state.
    if (c == '?') {
        start_query();
        state_ = ParserState::query;
    // 5.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty
    //      string and state to fragment state.
    } else if (c == '#') {
        copy_base_query();
        start_fragment();
        state_ = ParserState::fragment;
    // 5.4. Otherwise, if c is not the EOF code point: set url's query to null;
    //      shorten url's path; set state to path state and decrease pointer
    //      by 1.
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

// https://url.spec.whatwg.org/#relative-slash-state
Step UrlParser::relative_slash_state(int c) {
    // 1. If url is special and c is U+002F (/) or U+005C (\), then set state
    //    to special authority ignore slashes state.
    if (special() && (c == '/' || c == '\\')) {
        state_ = ParserState::special_authority_ignore_slashes;
    // 2. Otherwise, if c is U+002F (/), then set state to authority state.
    } else if (c == '/') {
        state_ = ParserState::authority;
    // 3. Otherwise, set url's username to base's username, url's password to
    //    base's password, url's host to base's host, url's port to base's
    //    port, state to path state, and then, decrease pointer by 1.
    } else {
        // A single slash keeps only the authority; the base's path and query are not copied. The
        // slash is already consumed, and the path state writes its own.
        copy_base_authority();
        state_ = ParserState::path;
        --pointer_;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#special-authority-slashes-state
// 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state
//    to special authority ignore slashes state and increase pointer by 1.
// 2. Otherwise, special-scheme-missing-following-solidus validation error,
//    set state to special authority ignore slashes state and decrease
//    pointer by 1.
Step UrlParser::special_authority_slashes_state(int c) {
    state_ = ParserState::special_authority_ignore_slashes;
    if (c == '/' && remaining().starts_with('/')) {
        ++pointer_;
    } else {
        --pointer_;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
Step UrlParser::special_authority_ignore_slashes_state(int c) {
    // 1. If c is neither U+002F (/) nor U+005C (\), then set state to
    //    authority state and decrease pointer by 1.
    // 2. Otherwise, special-scheme-missing-following-solidus validation error.
    if (c != '/' && c != '\\') {
        state_ = ParserState::authority;
        --pointer_;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#authority-state
Step UrlParser::authority_state(int c) {
    if (!buffer_started_) {
        buffer_started_ = true;
        // The buffer begins at the first code point seen here and moves past each '@', so at the
        // terminator it holds just the host and port.
        buffer_begin_ = static_cast<std::size_t>(pointer_);
        begin_authority();
    }
    // 1. If c is U+0040 (@), then:
    if (c == '@') {
        // 1.1. Invalid-credentials validation error.
        // 1.2. If atSignSeen is true, then prepend "%40" to buffer. (What came
        //      before is written already, so this appends it.)
        if (at_sign_seen_) append_credentials("%40");
        // 1.3. Set atSignSeen to true.
        at_sign_seen_ = true;
        // 1.4. For each codePoint in buffer: a first U+003A (:) starts the
        //      password; every other code point is UTF-8 percent-encoded with
        //      the userinfo percent-encode set and appended to url's
        //      password once the ':' is seen, otherwise to its username.
        append_credentials(input_between(buffer_begin_, pointer_));
        // 1.5. Set buffer to the empty string.
        buffer_begin_ = static_cast<std::size_t>(pointer_) + 1;
    // 2. Otherwise, if one of the following is true: c is the EOF code point,
    //    U+002F (/), U+003F (?), or U+0023 (#); url is special and c is
    //    U+005C (\); then:
    } else if (is_authority_terminator(c)) {
        // 2.1. If atSignSeen is true and buffer is the empty string,
        //      host-missing validation error, return failure.
        if (at_sign_seen_ && static_cast<std::ptrdiff_t>(buffer_begin_) == pointer_) {
            return fail("credentials without a host");
        }
        // 2.2. Decrease pointer by buffer's code point length + 1, set buffer
        //      to the empty string, and set state to host state.
        // The host state reads the buffer again from its start.
        pointer_ = static_cast<std::ptrdiff_t>(buffer_begin_) - 1;
        state_ = ParserState::host;
    // 3. Otherwise, append c to buffer. (The whole run at once.)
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

// https://url.spec.whatwg.org/#host-state
Step UrlParser::host_state(int c) {
    // 1. If state override is given and url's scheme is "file", ...: no state
    //    override here.
    // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
    if (c == ':' && !inside_brackets_) {
        const std::string_view buffer = input_between(buffer_begin_, pointer_);
        // 2.1. If buffer is the empty string, host-missing validation error,
        //      return failure.
        if (buffer.empty()) return fail("port without a host");
        // 2.3. Let host be the result of host parsing buffer with url is not
        //      special.
        // 2.4. If host is failure, then return failure.
        if (write_parsed_host(buffer) == Step::failed) return Step::failed;
        // 2.5. Set url's host to host, buffer to the empty string, and state
        //      to port state.
        state_ = ParserState::port;
    // 3. Otherwise, if one of the following is true: c is the EOF code point,
    //    U+002F (/), U+003F (?), or U+0023 (#); url is special and c is
    //    U+005C (\); then decrease pointer by 1, and then:
    } else if (is_authority_terminator(c)) {
        const std::string_view buffer = input_between(buffer_begin_, pointer_);
        // 3.1. If url is special and buffer is the empty string, host-missing
        //      validation error, return failure.
        if (special() && buffer.empty()) return fail("special URL without a host");
        // 3.3. Let host be the result of host parsing buffer with url is not
        //      special.
        // 3.4. If host is failure, then return failure.
        if (write_parsed_host(buffer) == Step::failed) return Step::failed;
        // 3.5. Set url's host to host, buffer to the empty string, and state
        //      to path start state.
        state_ = ParserState::path_start;
        // The terminator is read again, because the path, query or fragment starts with it.
        --pointer_;
    // 4. Otherwise:
    // 4.1. If c is U+005B ([), then set insideBrackets to true.
    } else if (c == '[') {
        inside_brackets_ = true;
    // 4.2. If c is U+005D (]), then set insideBrackets to false.
    } else if (c == ']') {
        inside_brackets_ = false;
    // 4.3. Append c to buffer. (The whole run at once.)
    } else {
        for (int next = code_point_at(pointer_ + 1);
             next != ':' && next != '[' && next != ']' && !is_authority_terminator(next);
             next = code_point_at(pointer_ + 1)) {
            ++pointer_;
        }
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#port-state
Step UrlParser::port_state(int c) {
    // 1. If c is an ASCII digit, append c to buffer. (The buffer is kept as
    //    its number, step 2.1.1, as the digits come.)
    if (c != end_of_input && is_ascii_digit(static_cast<char>(c))) {
        // Stop growing past the largest port; leading zeros are allowed.
        if (port_value_ <= 0xFFFF) port_value_ = port_value_ * 10 + static_cast<std::uint32_t>(c - '0');
        // Tells "h:0" from "h:": a colon without digits is accepted and simply leaves no port.
        port_digits_seen_ = true;
        return Step::proceed;
    }
    // 3. Otherwise, port-invalid validation error, return failure.
    if (!is_authority_terminator(c)) return fail("port is not a number");
    // 2. Otherwise, if one of the following is true: c is the EOF code point,
    //    U+002F (/), U+003F (?), or U+0023 (#); url is special and c is
    //    U+005C (\); then:
    // 2.1. If buffer is not the empty string:
    if (port_digits_seen_) {
        // 2.1.1. Let port be the mathematical integer value that is
        //        represented by buffer in radix-10 using ASCII digits.
        // 2.1.2. If port is greater than 2^16 − 1, port-out-of-range
        //        validation error, return failure.
        if (port_value_ > 0xFFFF) return fail("port is out of range");
        // 2.1.3. Set url's port to null, if port is url's scheme's default
        //        port; otherwise to port.
        write_port(port_value_);
    }
    // 2.3. Set state to path start state and decrease pointer by 1.
    state_ = ParserState::path_start;
    --pointer_;
    return Step::proceed;
}

// https://url.spec.whatwg.org/#file-state
Step UrlParser::file_state(int c) {
    // 1. Set url's scheme to "file".
    if (href_.empty()) write_scheme("file");
    // 3. If c is U+002F (/) or U+005C (\), then set state to file slash
    //    state. (Step 2, the empty host, is written where the host is known.)
    if (c == '/' || c == '\\') {
        state_ = ParserState::file_slash;
        return Step::proceed;
    }
    // 5. Otherwise, set state to path state, and decrease pointer by 1, with
    //    the empty host of step 2.
    if (!base_is_file()) {
        write_host("");
        state_ = ParserState::path;
        --pointer_;
        return Step::proceed;
    }
    // 4. Otherwise, if base is non-null and base's scheme is "file":
    // 4.1. Set url's host to base's host, url's path to a clone of base's
    //      path, and url's query to base's query.
    write_host(base_->host());
    copy_base_path();
    // 4.2. If c is U+003F (?), then set url's query to the empty string and
    //      state to query state.
    if (c == '?') {
        start_query();
        state_ = ParserState::query;
    // 4.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty
    //      string and state to fragment state.
    } else if (c == '#') {
        copy_base_query();
        start_fragment();
        state_ = ParserState::fragment;
    // 4.4. Otherwise, if c is not the EOF code point:
    } else if (c != end_of_input) {
        // 4.4.1. Set url's query to null.
        // 4.4.2. If the code point substring from pointer to the end of input
        //        does not start with a Windows drive letter, then shorten
        //        url's path.
        if (!starts_with_windows_drive_letter(rest_from_pointer())) {
            shorten_path();
        // 4.4.3. Otherwise: file-invalid-Windows-drive-letter validation
        //        error; set url's path to « ».
        } else {
            href_.resize(components_.path_begin);
        }
        // 4.4.4. Set state to path state and decrease pointer by 1.
        state_ = ParserState::path;
        --pointer_;
    } else {
        copy_base_query();
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#file-slash-state
Step UrlParser::file_slash_state(int c) {
    // 1. If c is U+002F (/) or U+005C (\), then set state to file host state.
    if (c == '/' || c == '\\') {
        state_ = ParserState::file_host;
        return Step::proceed;
    }
    // 2. Otherwise:
    // 2.1. If base is non-null and base's scheme is "file", then:
    if (base_is_file()) {
        // 2.1.1. Set url's host to base's host.
        write_host(base_->host());
        start_path();
        // 2.1.2. If the code point substring from pointer to the end of input
        //        does not start with a Windows drive letter and base's path[0]
        //        is a normalized Windows drive letter, then append base's
        //        path[0] to url's path.
        const std::string_view base_drive = first_path_segment(base_->path());
        if (!starts_with_windows_drive_letter(rest_from_pointer()) && is_normalized_windows_drive_letter(base_drive)) {
            href_.push_back('/');
            href_.append(base_drive);
        }
    } else {
        write_host("");
    }
    // 2.2. Set state to path state, and decrease pointer by 1.
    state_ = ParserState::path;
    --pointer_;
    return Step::proceed;
}

// https://url.spec.whatwg.org/#file-host-state
Step UrlParser::file_host_state(int c) {
    if (!buffer_started_) {
        buffer_started_ = true;
        buffer_begin_ = static_cast<std::size_t>(pointer_);
    }
    // 2. Otherwise, append c to buffer.
    if (c != end_of_input && c != '/' && c != '\\' && c != '?' && c != '#') return Step::proceed;

    // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or
    //    U+0023 (#), then decrease pointer by 1 and then:
    const std::string_view buffer = input_between(buffer_begin_, pointer_);
    // Covers both ways out below, so that the path states see the code point that ended the
    // buffer.
    --pointer_;
    // 1.1. If state override is not given and buffer is a Windows drive
    //      letter, file-invalid-Windows-drive-letter-host validation error,
    //      set state to path state. (The buffer is not reset: the path state
    //      takes it as its first segment.)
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
    // 1.2. Otherwise, if buffer is the empty string, then: set url's host to
    //      the empty string; set state to path start state.
    if (buffer.empty()) {
        write_host("");
    // 1.3. Otherwise, run these steps:
    } else {
        // 1.3.1. Let host be the result of host parsing buffer with url is not
        //        special.
        // 1.3.2. If host is failure, then return failure.
        if (write_parsed_host(buffer) == Step::failed) return Step::failed;
        // 1.3.3. If host is "localhost", then set host to the empty string.
        if (std::string_view(href_).substr(components_.host_begin) == "localhost") {
            href_.resize(components_.host_begin);
            components_.host_end = components_.host_begin;
        }
    }
    // 1.3.6. Set buffer to the empty string and state to path start state.
    state_ = ParserState::path_start;
    return Step::proceed;
}

// https://url.spec.whatwg.org/#path-start-state
Step UrlParser::path_start_state(int c) {
    start_path();
    // 1. If url is special, then: set state to path state; if c is neither
    //    U+002F (/) nor U+005C (\), then decrease pointer by 1.
    if (special()) {
        state_ = ParserState::path;
        if (c != '/' && c != '\\') --pointer_;
    // 2. Otherwise, if state override is not given and c is U+003F (?), set
    //    url's query to the empty string and state to query state.
    } else if (c == '?') {
        start_query();
        state_ = ParserState::query;
    // 3. Otherwise, if state override is not given and c is U+0023 (#), set
    //    url's fragment to the empty string and state to fragment state.
    } else if (c == '#') {
        start_fragment();
        state_ = ParserState::fragment;
    // 4. Otherwise, if c is not the EOF code point: set state to path state;
    //    if c is not U+002F (/), then decrease pointer by 1.
    } else if (c != end_of_input) {
        state_ = ParserState::path;
        if (c != '/') --pointer_;
    }
    return Step::proceed;
}

// https://url.spec.whatwg.org/#path-state
Step UrlParser::path_state(int c) {
    // Needed for states that come here directly, such as relative_slash_state; after
    // path_start_state it does nothing.
    start_path();
    // 1. If one of the following is true: c is the EOF code point or
    //    U+002F (/); url is special and c is U+005C (\); state override is not
    //    given and c is U+003F (?) or U+0023 (#); then:
    const bool ends_segment = c == end_of_input || c == '/' || (special() && c == '\\') || c == '?' || c == '#';
    if (ends_segment) {
        // 1.2. to 1.5.: in close_path_segment.
        close_path_segment(c);
        // 1.6. If c is U+003F (?), then set url's query to the empty string
        //      and state to query state.
        if (c == '?') {
            start_query();
            state_ = ParserState::query;
        // 1.7. If c is U+0023 (#), then set url's fragment to the empty string
        //      and state to fragment state.
        } else if (c == '#') {
            start_fragment();
            state_ = ParserState::fragment;
        }
        return Step::proceed;
    }
    // 2. Otherwise, run these steps:
    // 2.3. UTF-8 percent-encode c using the path percent-encode set and append
    //      the result to buffer. (Steps 2.1 and 2.2 report validation errors
    //      only.)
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

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state (the opaque
// path state)
Step UrlParser::opaque_path_state(int c) {
    // 1. If c is U+003F (?), then set url's query to the empty string and
    //    state to query state.
    if (c == '?') {
        start_query();
        state_ = ParserState::query;
        return Step::proceed;
    }
    // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty
    //    string and state to fragment state.
    if (c == '#') {
        start_fragment();
        state_ = ParserState::fragment;
        return Step::proceed;
    }
    if (c == end_of_input) return Step::proceed;

    // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?)
    //    or U+0023 (#), then append "%20" to url's path; otherwise, append
    //    U+0020 SPACE to url's path.
    // 4. Otherwise, if c is not the EOF code point: UTF-8 percent-encode c
    //    using the C0 control percent-encode set and append the result to
    //    url's path. (Steps 4.1 and 4.2 report validation errors only.)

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

// https://url.spec.whatwg.org/#query-state
// 1. (encoding): the output encoding is always UTF-8 here.
Step UrlParser::query_state(int c) {
    // 2. If one of the following is true: state override is not given and c
    //    is U+0023 (#); c is the EOF code point; then:
    // 2.4. If c is U+0023 (#), then set url's fragment to the empty string
    //      and state to fragment state.
    if (c == '#') {
        start_fragment();
        state_ = ParserState::fragment;
        return Step::proceed;
    }
    if (c == end_of_input) return Step::proceed;

    // 3. Otherwise, if c is not the EOF code point: append c to buffer.
    // 2.1. Let queryPercentEncodeSet be the special-query percent-encode set
    //      if url is special; otherwise the query percent-encode set.
    // 2.2. Percent-encode after encoding, with encoding, buffer, and
    //      queryPercentEncodeSet, and append the result to url's query.
    // With UTF-8 the buffer's run is encoded as it is read, up to the '#'.

    const auto run_begin = static_cast<std::size_t>(pointer_);
    std::size_t run_end = input_.find('#', run_begin);
    if (run_end == std::string_view::npos) run_end = input_.size();
    // The special set differs only in also escaping '\'', which becomes "%27".
    append_percent_encoded(href_, input_.substr(run_begin, run_end - run_begin),
                           special() ? PercentEncodeSet::special_query : PercentEncodeSet::query);
    pointer_ = static_cast<std::ptrdiff_t>(run_end) - 1;
    return Step::proceed;
}

// https://url.spec.whatwg.org/#fragment-state
// 1. If c is not the EOF code point, then: UTF-8 percent-encode c using the
//    fragment percent-encode set and append the result to url's fragment.
//    (Steps 1.1 and 1.2 report validation errors only.)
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

// https://url.spec.whatwg.org/#path-state, steps 1.2 to 1.5, on the segment
// at the end of href_ (the buffer).
void UrlParser::close_path_segment(int terminator) {
    // A terminator with no open segment stands for an empty one, which is how "/a/" keeps its
    // final slash and "/a//b" its double one.
    if (!segment_open_) open_path_segment();
    segment_open_ = false;
    const std::string_view segment = std::string_view(href_).substr(segment_begin_);
    const bool slash_follows = terminator == '/' || (special() && terminator == '\\');
    // 1.2. If buffer is a double-dot URL path segment, then: shorten url's
    //      path; if neither c is U+002F (/), nor url is special and c is
    //      U+005C (\), append the empty string to url's path.
    if (is_double_dot_segment(segment)) {
        // "/a/b/.." is cut to "/a/b", then shorten_path() leaves "/a", and the '/' pushed below
        // gives "/a/". If a slash follows, the next segment brings its own '/' instead, so
        // "/a/b/../c" ends as "/a/c".
        href_.resize(segment_begin_ - 1);
        shorten_path();
        if (!slash_follows) href_.push_back('/');
    // 1.3. Otherwise, if buffer is a single-dot URL path segment and if
    //      neither c is U+002F (/), nor url is special and c is U+005C (\),
    //      append the empty string to url's path.
    } else if (is_single_dot_segment(segment)) {
        href_.resize(segment_begin_ - 1);
        if (!slash_follows) href_.push_back('/');
    // 1.4. Otherwise, if buffer is not a single-dot URL path segment, then:
    // 1.4.1. If url's scheme is "file", url's path is empty, and buffer is a
    //        Windows drive letter, then replace the second code point in
    //        buffer with U+003A (:).
    // 1.4.2. Append buffer to url's path (it is there already).
    } else if (is_file() && segment_begin_ - 1 == components_.path_begin && is_windows_drive_letter(segment)) {
        // "/C|/x" becomes "/C:/x", but only as the first segment of a file path; elsewhere the '|'
        // stays.
        href_[segment_begin_ + 1] = ':';
    }
    // 1.5. Set buffer to the empty string.
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void UrlParser::shorten_path() {
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    const std::size_t path_begin = components_.path_begin;
    // Going up from an empty path does nothing. Without this test, the search below would find a
    // slash of the authority and cut into it.
    if (href_.size() == path_begin) return;
    const std::size_t last_slash = href_.rfind('/');
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a
    //    normalized Windows drive letter, then return.
    if (is_file() && last_slash == path_begin &&
        is_normalized_windows_drive_letter(std::string_view(href_).substr(path_begin + 1))) {
        return;
    }
    // 4. Remove path's last item, if any.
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
    // https://url.spec.whatwg.org/#concept-url-serializer
    // 3. If url's host is null, url does not have an opaque path, url's path's
    //    size is greater than 1, and url's path[0] is the empty string, then
    //    append U+002F (/) followed by U+002E (.) to output.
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

// https://url.spec.whatwg.org/#concept-basic-url-parser, without url or state
// override, and with UTF-8 as the encoding.
Result<Url> parse_url(std::string_view input, const Url* base) {
    // An invalid byte can become three bytes of U+FFFD and then nine when escaped, so 256 MiB can
    // grow to 2.25 GiB, still below 4 GiB.
    if (input.size() > max_input_length) return make_error("URL is too long");

    // The input is a scalar value string: ill-formed UTF-8 becomes U+FFFD, as
    // it would on its way into the URL API.
    const InputCleanups cleanups = find_input_cleanups(input);
    std::string well_formed;
    if (cleanups.has_non_ascii && !is_valid_utf8(input)) {
        well_formed = utf8_decode_without_bom(input);
        // From here on input views the local string, which lives until run() has returned; the Url
        // owns its own text.
        input = well_formed;
    }

    // 1. If url is not given:
    // 1.1. Set url to a new URL.
    // 1.3. Remove any leading and trailing C0 control or space from input.
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);

    // 3. Remove all ASCII tab or newline from input.
    std::string without_tabs_and_newlines;
    if (cleanups.has_tab_or_newline) {
        without_tabs_and_newlines.reserve(input.size());
        for (char c : input) {
            if (!is_ascii_tab_or_newline(c)) without_tabs_and_newlines.push_back(c);
        }
        input = without_tabs_and_newlines;
    }

    // 4. Let state be state override if given, or scheme start state
    //    otherwise; 6. to 8. (buffer, atSignSeen, insideBrackets,
    //    passwordTokenSeen, pointer): the parser's own members.
    return UrlParser(input, base).run();
}

}  // namespace vanto::web
