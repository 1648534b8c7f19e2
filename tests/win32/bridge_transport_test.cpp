// The shell on the stand-in engine (web_view_shell.h): page-to-shell calls: who made them, and the queue.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// The caller is the frame whose origin the engine wrote on the call: the top
// document and a same-origin frame of the service alike, the shell's own page
// as local, any other frame refused.
TEST_F(WebViewShell, BridgeCallsAreJudgedByTheFrameThatMadeThem) {
    build();
    const std::string refused = "Command plugin:notification|permission_state not allowed by ACL";
    struct Case {
        const char* frame;
        std::optional<std::wstring> origin;
        std::wstring method;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"top document or same-origin frame", wide(service_), L"POST", 200, "\"" + service_ + "/\""},
        {"the shell's own page", L"vanto-asset://localhost", L"POST", 200, "\"vanto-asset://localhost/\""},
        {"frame of another site", L"https://elsewhere.example", L"POST", 400, refused},
        {"the service host over http", wide("http://" + settings_.service_host), L"POST", 400, refused},
        {"sandboxed frame (opaque origin)", L"null", L"POST", 400, refused},
        {"no origin (a plain load)", std::nullopt, L"POST", 400, "the bridge takes POST requests from page script only"},
        {"not a POST", wide(service_), L"GET", 400, "the bridge takes POST requests from page script only"},
    };
    for (const Case& c : cases) {
        const Response response = call(c.origin, L"plugin:notification%7Cpermission_state", c.method);
        ASSERT_TRUE(response.answered) << c.frame;
        EXPECT_EQ(response.status, c.status) << c.frame;
        EXPECT_EQ(response.body, c.body) << c.frame;
        if (c.origin) {
            EXPECT_NE(response.headers.find(L"Access-Control-Allow-Origin: " + *c.origin), std::wstring::npos) << c.frame;
        }
    }
    EXPECT_EQ(call(wide(service_), L"").body, "malformed bridge call");
    EXPECT_EQ(call(wide(service_), L"plugin:window%7Cset_title").body,
              "Command plugin:window|set_title not allowed by ACL");
    // Commands run on the pool, never on the user-interface thread.
    ASSERT_FALSE(command_threads_.empty());
    for (const DWORD thread : command_threads_) EXPECT_NE(thread, ui_thread_);
}

// A page's calls past the 64 being served wait their turn and are all answered; only a call past 10,000 waiting
// ones, or past 64 MiB of waiting arguments, is refused at once.
TEST_F(WebViewShell, PageCallsPastThoseBeingServedWaitAndOnlyCallsPastTheQueueAreRefused) {
    build();
    const std::wstring command = L"vanto-ipc://localhost/plugin:notification%7Cpermission_state";
    const auto start = [&](const std::string& body) { return engine_.start_request(command, L"POST", wide(service_), body); };
    const auto refused_at_once = [&](std::size_t call) {
        const auto answer = engine_.answer_of(call);
        return answer && answer->status == 400 && answer->body == "too many calls to the shell at once";
    };
    const auto all_answered = [&](const std::vector<std::size_t>& calls) {
        return test::pump_messages_until([&] {
            for (const std::size_t call : calls) {
                if (!engine_.answer_of(call)) return false;
            }
            return true;
        }, 120000);
    };
    struct Case {
        const char* name;
        std::size_t waiting;      // calls that fit in the queue behind the 64 served
        std::size_t body_bytes;   // the arguments of each waiting call
    };
    // "plugin:notification|permission_state" is 36 bytes: 64 waiting calls of 1,048,000 bytes of arguments hold
    // 67,074,304 bytes, and a 65th would pass 67,108,864.
    const Case cases[] = {{"by count", 10000, 2}, {"by bytes", 64, 1048000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::ResetEvent(calls_released_);
        hold_calls_ = true;
        std::vector<std::size_t> calls;
        for (int i = 0; i < 64; ++i) calls.push_back(start("{}"));
        for (std::size_t i = 0; i < c.waiting; ++i) calls.push_back(start(std::string(c.body_bytes, ' ')));
        const std::size_t past = start(std::string(c.body_bytes, ' '));
        EXPECT_TRUE(refused_at_once(past));
        for (const std::size_t call : {calls.front(), calls[63], calls[64], calls.back()}) {
            EXPECT_FALSE(engine_.answer_of(call)) << "call " << call << " is answered while the calls are held";
        }
        hold_calls_ = false;
        ::SetEvent(calls_released_);
        ASSERT_TRUE(all_answered(calls));
        std::size_t ok = 0;
        for (const std::size_t call : calls) ok += engine_.answer_of(call)->status == 200 ? 1 : 0;
        EXPECT_EQ(ok, calls.size());
        // With the queue empty again a call is served at once.
        EXPECT_EQ(engine_.request(command, L"POST", wide(service_), "{}").status, 200);
    }
}

}  // namespace
}  // namespace vanto::shell::win32
