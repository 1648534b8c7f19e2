/*
 * Fetches one https URL per call and hands the body to the caller's sink piece by piece, so it is
 * never held whole in memory. https_get runs in a fixed order: split the URL, open session,
 * connection and request, set the options, send, check status and declared length, then read until
 * the end. The three handles are locals that depend on one another, so they are released in
 * reverse order on every return. Pieces reach the sink before the transfer is known to be
 * complete, so a caller must discard what it took when the result is an error.
 */
#include "shell/win32/updater_http.h"

#include <winhttp.h>

#include <array>
#include <cwchar>
#include <optional>
#include <vector>

#include "shell/win32/os_error.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {
namespace {

// WinHTTP reports a failed open with a null handle, not INVALID_HANDLE_VALUE, so null is the empty
// state here.
struct InternetTraits {
    using Handle = HINTERNET;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::WinHttpCloseHandle(handle); }
};
using UniqueInternet = Unique<InternetTraits>;

// WinHttpSetTimeouts takes int milliseconds, so a limit must stay within 2^31 - 1 (about 24 days);
// 15 s becomes 15000.
int milliseconds(std::chrono::milliseconds limit) { return static_cast<int>(limit.count()); }

// Call it straight after the failed WinHTTP call, before another system call can replace the
// thread's last error.
Error http_error(std::string_view what, std::string_view call) { return last_os_error(what, call, "FALSE"); }

bool set_dword(HINTERNET handle, DWORD option, DWORD value) {
    return ::WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

UniqueInternet open_session(const std::wstring& user_agent) {
    // The automatic proxy came with Windows 8.1; before it (and where a
    // WinHTTP does not know it), the proxy configured for WinHTTP.
    UniqueInternet session(::WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        session.reset(::WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
    }
    return session;
}

}  // namespace

std::wstring updater_user_agent(std::string_view product, std::string_view version) {
    auto text = to_utf16(std::string(product) + "/" + std::string(version) + " (Windows; x64)");
    // A name that cannot be converted does not stop the request; it goes out under this fixed one.
    return text ? std::move(text).value() : std::wstring(L"VANTO");
}

Result<void> https_get(const std::wstring& url, const std::wstring& user_agent, const HttpLimits& limits,
                       std::uint64_t max_bytes, const BodySink& sink) {
    // Taken before anything else, so the whole limit also covers resolving, connecting and waiting
    // for the headers.
    const ULONGLONG started = ::GetTickCount64();
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for a pointer into `url` instead of a copy. Those
    // parts are not NUL-terminated, so the strings below are built from pointer and length: for a
    // URL ending in "/a/b?x=1" the path is "/a/b" and the extra info "?x=1".
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        return http_error("cannot read the update URL", "WinHttpCrackUrl");
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return make_error("the update URL is not https");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    UniqueInternet session = open_session(user_agent);
    if (!session) return http_error("cannot open an HTTP session", "WinHttpOpen");
    // Set on the session before the other handles exist, because they inherit its limits when they
    // are created.
    if (!::WinHttpSetTimeouts(session.get(), milliseconds(limits.resolve), milliseconds(limits.connect),
                              milliseconds(limits.send), milliseconds(limits.receive))) {
        return http_error("cannot set the time limits", "WinHttpSetTimeouts");
    }
    // Only records host and port; an unreachable server shows up when the request is sent.
    UniqueInternet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return http_error("cannot address the update server", "WinHttpConnect");
    // The scheme was left behind with the URL, so WINHTTP_FLAG_SECURE is what makes this request
    // use TLS.
    UniqueInternet request(::WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request) return http_error("cannot make the request", "WinHttpOpenRequest");
    // Nothing of the user's goes with it: no cookies, no Windows logon, and a
    // redirect is an answer of its own (refused below), not a second request.
    if (!set_dword(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS |
                                                                      WINHTTP_DISABLE_KEEP_ALIVE) ||
        !set_dword(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH) ||
        // The wait for the answer's headers has a limit of its own (90 s unless set).
        !set_dword(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                   static_cast<DWORD>(limits.receive.count()))) {
        return http_error("cannot set the request's options", "WinHttpSetOption");
    }
    if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return http_error("cannot send the request", "WinHttpSendRequest");
    }
    if (!::WinHttpReceiveResponse(request.get(), nullptr)) {
        return http_error("no answer from the update server", "WinHttpReceiveResponse");
    }
    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
        return http_error("cannot read the answer's status", "WinHttpQueryHeaders");
    }
    // With redirects disabled a 302 arrives here and fails, as does any other 2xx status such as
    // 204.
    if (status != 200) return make_error("the update server answered with status " + std::to_string(status));
    // A declared length beyond the limit is refused before a byte is read.
    std::optional<std::uint64_t> declared;
    // Read as text because WinHTTP's plain number form is a 32-bit DWORD, too small for lengths
    // from 4 GiB up. The size passed is in bytes, 64 for these 32 characters.
    std::array<wchar_t, 32> length_text{};
    DWORD length_size = sizeof length_text;
    // A missing length is no error: a chunked answer has none, and then only the running count
    // below enforces max_bytes.
    if (::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                              length_text.data(), &length_size, WINHTTP_NO_HEADER_INDEX)) {
        declared = std::wcstoull(length_text.data(), nullptr, 10);
        if (*declared > max_bytes) {
            return make_error("the answer is larger than " + std::to_string(max_bytes) + " bytes");
        }
    }

    // Reused for each read, so the span given to the sink is valid only during that call.
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint64_t received = 0;
    for (;;) {
        // Tested between reads; with kManifestLimits, 60000 ms elapsed still reads on and 60001
        // fails.
        if (::GetTickCount64() - started > static_cast<ULONGLONG>(limits.whole.count())) {
            return make_error("the transfer took longer than its limit");
        }
        DWORD read = 0;
        if (!::WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
            return http_error("the transfer broke off", "WinHttpReadData");
        }
        // A successful read of zero bytes is how WinHTTP marks the end of the body.
        if (read == 0) break;
        received += read;
        // Counted before the sink sees the piece, so it never gets more than max_bytes. With a
        // limit of 100000, pieces of 65536 and 40000 add up to 105536: the first is delivered, the
        // second is not.
        if (received > max_bytes) return make_error("the answer is larger than " + std::to_string(max_bytes) + " bytes");
        if (!sink(std::span<const std::uint8_t>(buffer.data(), read))) return make_error("the transfer was stopped");
    }
    // A connection that closed early reads as an end; the declared length says it was not.
    if (declared && received != *declared) return make_error("the transfer broke off before its declared end");
    return success();
}

}  // namespace vanto::shell::win32
