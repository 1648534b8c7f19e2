// The link scheme's per-user registration, read back from the registry.

#include <gtest/gtest.h>

#include <string>

#include "shell/win32/link_scheme.h"
#include "shell/win32/url_opener.h"
#include "win32_test_support.h"

namespace vanto::shell::win32 {
namespace {

// The value's text, or "<missing>"; anything but REG_SZ is "<type N>".
std::wstring read_text(const std::wstring& key, const std::wstring& name) {
    DWORD type = 0;
    DWORD bytes = 0;
    // An empty name means the key's default value, which a null name selects.
    const wchar_t* value_name = name.empty() ? nullptr : name.c_str();
    // The first call has no buffer and only fetches type and size. RRF_NOEXPAND keeps a
    // REG_EXPAND_SZ value from being expanded and reported as REG_SZ, so it comes back as "<type
    // 2>".
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                       &bytes) != ERROR_SUCCESS)
        return L"<missing>";
    if (type != REG_SZ) return L"<type " + std::to_wstring(type) + L">";
    // The size is in bytes and counts the terminating null: "vanto" takes 12 bytes, so 6
    // characters are reserved here and 5 remain after the trim below.
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS)
        return L"<missing>";
    // Without this cut the terminator would stay in the string and comparisons with literals would
    // fail. An empty value becomes L"", distinct from "<missing>".
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

// Wine's ntdll exports this function and Windows' does not. ntdll is loaded in every process, so
// its handle can be had without loading it.
bool running_on_wine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

void expect_registration_of(const std::wstring& executable) {
    const std::wstring key = L"Software\\Classes\\vanto";
    EXPECT_EQ(read_text(key, L""), L"URL:app.vanto.desktop protocol");
    // The value has to exist even though it is empty: an absent one would read as "<missing>" and
    // fail here.
    EXPECT_EQ(read_text(key, L"URL Protocol"), L"");
    EXPECT_EQ(read_text(key + L"\\DefaultIcon", L""), executable + L",0");
    // The quotes keep a path with spaces, such as "moved vanto.exe", and the link as one argument
    // each.
    EXPECT_EQ(read_text(key + L"\\shell\\open\\command", L""), L"\"" + executable + L"\" \"%1\"");
}

TEST(LinkSchemeRegistry, NamesTheFourValues) {
    const auto values = link_scheme_values(L"vanto", L"app.vanto.desktop", L"C:\\Apps\\VANTO\\vanto.exe");
    // Stops the test on a wrong count, so the loop below cannot index past the four expected
    // entries.
    ASSERT_EQ(values.size(), 4u);
    const RegistryTextValue expected[] = {
        {L"Software\\Classes\\vanto", L"", L"URL:app.vanto.desktop protocol"},
        {L"Software\\Classes\\vanto", L"URL Protocol", L""},
        {L"Software\\Classes\\vanto\\DefaultIcon", L"", L"C:\\Apps\\VANTO\\vanto.exe,0"},
        {L"Software\\Classes\\vanto\\shell\\open\\command", L"", L"\"C:\\Apps\\VANTO\\vanto.exe\" \"%1\""},
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].key, expected[i].key) << i;
        EXPECT_EQ(values[i].name, expected[i].name) << i;
        EXPECT_EQ(values[i].data, expected[i].data) << i;
    }
}

TEST(LinkSchemeRegistry, PointsAtTheExecutableThatStartedLast) {
    const std::wstring probe = test::sibling_path(L"vanto_win32_probe.exe");
    // The probe is given no path, yet its own is expected in the registry: registration takes the
    // path of the running executable, hence the separate process.
    auto end = test::run_process(probe, {L"register", L"vanto", L"app.vanto.desktop"});
    ASSERT_EQ(end.exit_code, 0u) << end.standard_error;
    expect_registration_of(probe);

    // The first registration is left in place, so the second has to overwrite it.
    const std::wstring moved = test::make_temporary_folder() + L"\\moved vanto.exe";
    ASSERT_TRUE(::CopyFileW(probe.c_str(), moved.c_str(), FALSE));
    end = test::run_process(moved, {L"register", L"vanto", L"app.vanto.desktop"});
    ASSERT_EQ(end.exit_code, 0u) << end.standard_error;
    expect_registration_of(moved);
}

// The registry refuses a lasting key below a volatile one: a scheme key made
// volatile beforehand turns the registration into a refused write.
TEST(LinkSchemeRegistry, ReportsARefusedWrite) {
    // RegCreateKeyExW opens a key that already exists and ignores the volatile option, so a
    // lasting key left here would let the registration succeed.
    const std::wstring key = L"Software\\Classes\\vanto-refused";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    HKEY raw = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    const UniqueKey volatile_key(raw);

    auto registered = register_link_scheme_for_user("vanto-refused", "app.vanto.desktop");
    ASSERT_FALSE(registered.ok());
    EXPECT_NE(registered.error().message.find("vanto-refused"), std::string::npos) << registered.error().message;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// A backslash would separate registry keys, an empty name would leave no key of its own below
// Software\Classes, and a URI scheme must start with a letter.
TEST(LinkSchemeRegistry, RefusesWhatIsNotAScheme) {
    EXPECT_FALSE(register_link_scheme_for_user("a\\b", "x").ok());
    EXPECT_FALSE(register_link_scheme_for_user("", "x").ok());
    EXPECT_FALSE(register_link_scheme_for_user("1x", "x").ok());
}

// The registered command is what the OS runs for a link of the scheme: the
// URL opener hands it a link, and the recording probe receives exactly that
// link as its only argument.
TEST(LinkSchemeRegistry, TheOpenerStartsTheRegisteredCommandWithTheLink) {
    const std::wstring folder = test::make_temporary_folder();
    const std::wstring record = folder + L"\\opened.txt";
    const std::wstring probe = test::sibling_path(L"vanto_win32_probe.exe");
    // The shell puts the link in place of %1; the words before it tell the probe to record and
    // where.
    const std::vector<RegistryTextValue> values{
        {L"Software\\Classes\\vanto-probe", L"", L"URL:vanto-probe protocol"},
        {L"Software\\Classes\\vanto-probe", L"URL Protocol", L""},
        {L"Software\\Classes\\vanto-probe\\shell\\open\\command", L"",
         L"\"" + probe + L"\" record \"" + record + L"\" \"%1\""},
    };
    ASSERT_TRUE(write_registry_values(HKEY_CURRENT_USER, values).ok());
    if (running_on_wine()) {
        // Wine 8 looks schemes up in HKEY_CLASSES_ROOT without the user's
        // classes laid over it; Windows reads the values written above.
        std::vector<RegistryTextValue> machine_wide = values;
        // HKEY_CLASSES_ROOT is itself the classes root, so the 17-character prefix goes:
        // "Software\Classes\vanto-probe" becomes "vanto-probe".
        for (RegistryTextValue& value : machine_wide) value.key = value.key.substr(std::wstring(L"Software\\Classes\\").size());
        ASSERT_TRUE(write_registry_values(HKEY_CLASSES_ROOT, machine_wide).ok());
    }

    // The plus, ampersand and %2F would show up any decoding or splitting on the way.
    const std::string link = "vanto-probe://auth?code=a+b&next=%2Fapp";
    auto opened = open_url_with_shell(link, std::nullopt);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    // The opener can return before the started probe has written its file, so the test waits up to
    // 20 seconds for text to appear.
    EXPECT_TRUE(test::pump_messages_until([&] { return !test::read_file(record).empty(); }, 20000));
    EXPECT_EQ(test::read_file(record), link + "\n");
}

}  // namespace
}  // namespace vanto::shell::win32
