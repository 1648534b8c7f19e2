// The open link on Windows (web_view_shell.h): a second launch's hand-over,
// as the running instance's window receives it, reaches the shell the process
// entry starts, which asks the page in the web view and sends it to the page
// the link names unless the page cancelled.

#include "web_view_shell.h"

#include "shell/contract/handover.h"
#include "shell/win32/single_instance.h"

namespace vanto::shell::win32 {
namespace {

TEST_F(WebViewShell, ASecondLaunchWithAnOpenLinkAsksThePageThenNavigatesItUnlessItCancelled) {
    auto core = start_main_window();
    ASSERT_TRUE(window_);
    engine_.complete_navigation(true);
    auto& record = engine_.record();
    // The page routes its settings itself and lets every other link go.
    record.script_result = [](const std::wstring& script) {
        return std::wstring(script.find(L"\"path\":\"/settings\"") != std::wstring::npos ? L"true" : L"false");
    };
    const auto names = instance_names(settings_.identifier);
    ASSERT_TRUE(names.ok());
    const HWND instance = ::FindWindowW(names->window_class.c_str(), names->window_title.c_str());
    ASSERT_NE(instance, nullptr);

    const std::size_t before = record.executed.size();
    // Three launches, handed over as the second process hands them, before the page has answered any.
    for (const std::string link : {"vanto://open/inbox/42?tab=files", "vanto://open/settings", "vanto://open/..%5C.."}) {
        const auto data = encode_handover(Launch{{"C:\\VANTO\\vanto.exe", link}, "C:\\"});
        COPYDATASTRUCT copy{kHandoverKindArgs, static_cast<DWORD>(data.size()), const_cast<std::uint8_t*>(data.data())};
        EXPECT_NE(::SendMessageW(instance, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 0) << link;
    }
    const std::wstring origin = wide(service_);
    const std::wstring last = L"location.assign(\"" + origin + L"/app\")";
    ASSERT_TRUE(test::pump_messages_until([&] { return record.executed.size() > before && record.executed.back().text == last; }));

    const auto question = [&](std::wstring_view detail) {
        return L"(() => {\n  if (location.origin !== \"" + origin + L"\") return false;\n  return "
               L"!window.dispatchEvent(new CustomEvent(\"vanto:open\", { cancelable: true, detail: " +
               std::wstring(detail) + L" }));\n})()";
    };
    std::vector<std::wstring> scripts;
    for (std::size_t i = before; i < record.executed.size(); ++i) {
        scripts.push_back(record.executed[i].text);
        EXPECT_EQ(record.executed[i].thread, ui_thread_);
    }
    // The answers come in order: the cancelled link's would stand between the other two navigations.
    EXPECT_EQ(scripts, (std::vector<std::wstring>{
                           question(L"{\"path\":\"/inbox/42\",\"query\":\"tab=files\",\"fragment\":\"\"}"),
                           question(L"{\"path\":\"/settings\",\"query\":\"\",\"fragment\":\"\"}"),
                           question(L"{\"path\":\"/app\",\"query\":\"\",\"fragment\":\"\"}"),
                           L"location.assign(\"" + origin + L"/inbox/42?tab=files\")",
                           last,
                       }));
}

}  // namespace
}  // namespace vanto::shell::win32
