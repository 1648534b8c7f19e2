/*
 * Checks how a link scheme is tied to an executable through a desktop entry, first as text and
 * then on disk. The text tests call the quoting and entry-building functions directly and read the
 * result back through GLib's own parsers. The registration tests copy a probe program into a
 * temporary home and run it as a child process with the XDG folders pointed there, first to
 * register, then to query the default or open a link. Those children share state only through
 * files below that home: the entries, the list of defaults and the record a launched probe leaves.
 * So registration has to come before a query or an open, and each step's exit status is checked
 * before the next one relies on it.
 */
#include "shell/gtk/link_scheme.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace vanto::shell::gtk {
namespace {

// What a desktop reader does with an Exec value: undo the string escapes,
// turn "%%" back into "%", then split the command line.
std::vector<std::string> read_back_exec(const std::string& exec_value) {
    // The value is wrapped in a minimal key file so that GLib undoes the string escapes itself. A
    // written \\$ comes out of this layer as \$, and the shell-style split below turns that into a
    // plain $.
    const std::string file = "[Desktop Entry]\nExec=" + exec_value + "\n";
    GKeyFile* keys = g_key_file_new();
    std::vector<std::string> argv;
    if (g_key_file_load_from_data(keys, file.data(), file.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar* unescaped = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        std::string command = unescaped ? unescaped : "";
        g_free(unescaped);
        // The search resumes after the "%" just written, so a run of four becomes two and is not
        // collapsed again to one. A lone "%u" holds no pair and stays as it is.
        for (auto at = command.find("%%"); at != std::string::npos; at = command.find("%%", at + 1))
            command.replace(at, 2, "%");
        gchar** parsed = nullptr;
        // A command that cannot be split leaves argv empty, which no expected value equals, so
        // broken quoting shows up as a failed comparison.
        if (g_shell_parse_argv(command.c_str(), nullptr, &parsed, nullptr)) {
            for (gchar** arg = parsed; *arg; ++arg) argv.emplace_back(*arg);
            g_strfreev(parsed);
        }
    }
    g_key_file_free(keys);
    return argv;
}

TEST(ExecQuoting, QuotesWhatTheDesktopEntryRulesReserveAndReadsBackExactly) {
    struct Case {
        std::string path;
        std::string written;
    };
    // The expected texts are raw strings, so they show the bytes as they stand in the entry. Two
    // layers of escaping add up: one backslash in the path is doubled for the quotes and doubled
    // again for the key file, giving four. A quote, dollar or backtick gets one backslash from the
    // quotes, which the key file layer doubles. A line feed or tab needs only the key file's \n or
    // \t. A percent sign is doubled but does not call for quotes by itself.
    const std::vector<Case> cases = {
        {"/usr/lib/vanto/vanto", "/usr/lib/vanto/vanto"},
        {"/opt/My App/vanto", R"("/opt/My App/vanto")"},
        {"/home/o'brien/vanto", R"("/home/o'brien/vanto")"},
        {R"(/opt/say "hi"/vanto)", R"("/opt/say \\"hi\\"/vanto")"},
        {R"(/opt/back\slash/vanto)", R"("/opt/back\\\\slash/vanto")"},
        {"/opt/$HOME/vanto", R"("/opt/\\$HOME/vanto")"},
        {"/opt/`id`/vanto", R"("/opt/\\`id\\`/vanto")"},
        {"/opt/100%/vanto", "/opt/100%%/vanto"},
        {"/opt/50% off/vanto", R"("/opt/50%% off/vanto")"},
        {"/opt/line\nbreak/vanto", R"("/opt/line\nbreak/vanto")"},
        {"/opt/tab\there/vanto", R"("/opt/tab\there/vanto")"},
        {"/opt/~x/a;b&c|d<e>f*g?h#i(j)/vanto", R"("/opt/~x/a;b&c|d<e>f*g?h#i(j)/vanto")"},
        {"/opt/naïve/vanto", "/opt/naïve/vanto"},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto written = quote_exec_argument(c.path);
        ASSERT_TRUE(written.ok()) << written.error().message;
        EXPECT_EQ(*written, c.written);
        // The appended " %u" shows that the quoted text ends where it should: the path must come
        // back as exactly one argument, with the field code as a second one. For the empty path
        // this works only because it is written as a pair of quotes.
        EXPECT_EQ(read_back_exec(*written + " %u"), (std::vector<std::string>{c.path, "%u"}));
    }
}

TEST(ExecQuoting, RefusesTextADesktopEntryCannotCarry) {
    // Two of these are not valid UTF-8: 0xff never occurs in it, and 0xc3 needs a continuation
    // byte but is followed by a slash. The other two, 0x01 and 0x7f, are control characters.
    for (const std::string& path : {std::string("/opt/\xff/vanto"), std::string("/opt/\x01/vanto"),
                                   std::string("/opt/\x7f/vanto"), std::string("/opt/\xc3/vanto")}) {
        EXPECT_FALSE(quote_exec_argument(path).ok()) << test::hex(path);
    }
}

TEST(SchemeHandlerEntry, IsTheExactDesktopEntry) {
    auto entry = scheme_handler_desktop_entry("/opt/VANTO app/vanto", "vanto");
    ASSERT_TRUE(entry.ok()) << entry.error().message;
    EXPECT_EQ(*entry,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=VANTO\n"
              "Exec=\"/opt/VANTO app/vanto\" %u\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/vanto;\n"
              "Terminal=false\n");
    // The scheme goes unquoted into the MimeType line, where a semicolon would start another list
    // item and a line feed another line. An upper-case letter, a space, a leading digit and an
    // empty scheme are refused as well.
    for (const char* scheme : {"", "Vanto", "va nto", "1vanto", "vanto;x", "vanto\n"})
        EXPECT_FALSE(scheme_handler_desktop_entry("/usr/bin/vanto", scheme).ok()) << scheme;
}

// Each registration runs in a fresh probe process: GLib reads the XDG folders
// once per process, and the launch through GIO has to find the entry on disk.
class SchemeRegistration : public ::testing::Test {
protected:
    // These are laid over the test's own environment, so PATH and the session's other variables
    // still reach the probe.
    std::map<std::string, std::optional<std::string>> xdg_env() const {
        return {{"HOME", home_.path()},
                {"XDG_DATA_HOME", home_.path() + "/data"},
                {"XDG_CONFIG_HOME", home_.path() + "/config"},
                {"XDG_DATA_DIRS", home_.path() + "/system"},
                {"VANTO_PROBE_RECORD", home_.path() + "/launched"}};
    }

    // A copy of the probe at `folder`/`name`, as if the shell were installed there.
    std::string install_probe(const std::string& folder, const std::string& name) {
        const std::string target = folder + "/" + name;
        // EXPECT is used because ASSERT returns without a value and so compiles only in functions
        // returning void.
        EXPECT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
        EXPECT_EQ(test::run_to_end({{"cp", VANTO_SCHEME_PROBE, target}, {}, {}}), 0);
        return target;
    }

    // A probe that cannot be started gives -2 and one ended by a signal gives -1, so a test that
    // expects 1 does not mistake a crash for a reported error.
    int run_probe(const std::string& probe, std::vector<std::string> args) {
        args.insert(args.begin(), probe);
        return test::run_to_end({args, xdg_env(), {}});
    }

    // The output is read to its end before waiting, so the child cannot block on a full pipe. The
    // callers expect two lines: the id of the default entry, then the path of the file it was read
    // from.
    std::vector<std::string> query_default(const std::string& probe) {
        test::ChildProcess child({{probe, "--query", "vanto"}, xdg_env(), {}});
        std::vector<std::string> lines;
        while (auto line = child.read_line()) lines.push_back(*line);
        EXPECT_EQ(child.wait(), 0);
        return lines;
    }

    test::TempDir home_;
};

TEST_F(SchemeRegistration, WritesTheEntryMakesItTheDefaultAndGioLaunchesTheExecutable) {
    // Everything but "%": GLib looks for the program named in Exec without
    // undoing "%%" first, so it refuses an entry whose path holds one.
    const std::string folder = home_.path() + R"(/Program Files/it's "VANTO" $HOME `x` \ here)";
    const std::string probe = install_probe(folder, "vanto probe");
    ASSERT_EQ(run_probe(probe, {"--register", "vanto", "app.vanto.desktop"}), 0);

    // The entry's file name is the identifier plus ".desktop", and this identifier already ends
    // that way, hence the doubled ending.
    const std::string entry_path = home_.path() + "/data/applications/app.vanto.desktop.desktop";
    auto expected = scheme_handler_desktop_entry(probe, "vanto");
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(test::read_file(entry_path), *expected);
    // Nothing in the test made this folder, so its mode is the one registration gave it: open to
    // the owner alone.
    struct stat info {};
    ASSERT_EQ(::stat((home_.path() + "/data/applications").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(query_default(probe), (std::vector<std::string>{"app.vanto.desktop.desktop", entry_path}));

    // GIO reads the Exec line back and starts the probe with the link.
    const std::string link = "vanto://auth?code=abc_DEF-123&x=\"y z\"";
    ASSERT_EQ(run_probe(probe, {"--open", link}), 0);
    const std::string record = home_.path() + "/launched";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The probe run with --open may exit before the program it launched has written its record, so
    // the record is polled until it holds something or 20 seconds have passed.
    while (test::read_file(record).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The link holds a space, quotes and an ampersand, and must still arrive as one argument.
    EXPECT_EQ(test::read_file(record), test::hex(probe) + "\n" + test::hex(link) + "\n");
}

TEST_F(SchemeRegistration, FollowsTheExecutableToItsNewPlace) {
    const std::string first = install_probe(home_.path() + "/first", "vanto");
    const std::string moved = install_probe(home_.path() + "/moved here", "vanto");
    ASSERT_EQ(run_probe(first, {"--register", "vanto", "app.vanto.desktop"}), 0);
    ASSERT_EQ(run_probe(moved, {"--register", "vanto", "app.vanto.desktop"}), 0);

    const std::string entry_path = home_.path() + "/data/applications/app.vanto.desktop.desktop";
    EXPECT_NE(test::read_file(entry_path).find("Exec=\"" + moved + "\" %u\n"), std::string::npos);
    // The copy that asks does not matter: the answer comes from the files in the shared home, so
    // the first copy sees what the moved one registered.
    EXPECT_EQ(query_default(first), (std::vector<std::string>{"app.vanto.desktop.desktop", entry_path}));
}

// A start like the one before rewrites nothing; one that finds another
// handler made the default takes the default back.
TEST_F(SchemeRegistration, ARegistrationInPlaceIsLeftAloneAndATakenDefaultIsTakenBack) {
    const std::string probe = install_probe(home_.path() + "/bin", "vanto");
    ASSERT_EQ(run_probe(probe, {"--register", "vanto", "app.vanto.desktop"}), 0);
    const std::string entry_path = home_.path() + "/data/applications/app.vanto.desktop.desktop";
    const std::string defaults_path = home_.path() + "/config/mimeapps.list";
    // Gives 0 for a file that cannot be examined. The checks against 0 below keep two absent files
    // from passing as an unchanged one.
    const auto inode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    // Both files are replaced by renaming a new one over them when written.
    const ino_t entry_before = inode(entry_path);
    const ino_t defaults_before = inode(defaults_path);
    ASSERT_NE(entry_before, ino_t{0});
    ASSERT_NE(defaults_before, ino_t{0});

    ASSERT_EQ(run_probe(probe, {"--register", "vanto", "app.vanto.desktop"}), 0);
    EXPECT_EQ(inode(entry_path), entry_before);
    EXPECT_EQ(inode(defaults_path), defaults_before);

    const std::string other = home_.path() + "/data/applications/other.desktop";
    ASSERT_TRUE(g_file_set_contents(other.c_str(),
                                    "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n"
                                    "MimeType=x-scheme-handler/vanto;\n", -1, nullptr));
    // This replaces the whole list, so the default now names the other entry while the shell's own
    // entry is still in place. Registering again must therefore check the default as well as the
    // entry.
    ASSERT_TRUE(g_file_set_contents(defaults_path.c_str(),
                                    "[Default Applications]\nx-scheme-handler/vanto=other.desktop\n", -1, nullptr));
    ASSERT_EQ(run_probe(probe, {"--register", "vanto", "app.vanto.desktop"}), 0);
    EXPECT_EQ(query_default(probe), (std::vector<std::string>{"app.vanto.desktop.desktop", entry_path}));
}

TEST_F(SchemeRegistration, ARefusedWriteOrAnIdentifierThatLeavesTheFolderIsAnError) {
    const std::string probe = install_probe(home_.path() + "/bin", "vanto");
    EXPECT_EQ(run_probe(probe, {"--register", "vanto", "../escape"}), 1);
    // From data/applications the identifier "../escape" would lead to this path. An absent file
    // reads as empty.
    EXPECT_TRUE(test::read_file(home_.path() + "/data/escape.desktop").empty());

    // A file where the data folder should be: no folder can be made below it.
    ASSERT_TRUE(g_file_set_contents((home_.path() + "/data").c_str(), "", 0, nullptr));
    EXPECT_EQ(run_probe(probe, {"--register", "vanto", "app.vanto.desktop"}), 1);
}

// A package puts its entry, of the same name, into a system data folder.
void install_system_entry(const std::string& home, const std::string& body) {
    const std::string folder = home + "/system/applications";
    ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
    // The body is appended to the same group, so each caller supplies its own Exec and MimeType
    // lines. Calling this again replaces the entry, as an existing folder is no error.
    const std::string text = "[Desktop Entry]\nType=Application\nName=VANTO\nIcon=vanto\n" + body;
    ASSERT_TRUE(g_file_set_contents((folder + "/app.vanto.desktop.desktop").c_str(), text.data(),
                                    static_cast<gssize>(text.size()), nullptr));
}

TEST_F(SchemeRegistration, AnInstalledEntryStartingThisExecutableIsTheHandlerAndNoUserEntryHidesIt) {
    const std::string earlier = install_probe(home_.path() + "/build", "vanto");
    const std::string installed = install_probe(home_.path() + "/usr/bin", "vanto");
    ASSERT_EQ(::symlink(installed.c_str(), (home_.path() + "/vanto-link").c_str()), 0);
    const std::string user_entry = home_.path() + "/data/applications/app.vanto.desktop.desktop";
    const std::string system_entry = home_.path() + "/system/applications/app.vanto.desktop.desktop";

    // The Exec line names the executable itself or a link to it.
    for (const std::string& named : {installed, home_.path() + "/vanto-link"}) {
        SCOPED_TRACE(named);
        // An earlier run of a build elsewhere left its own entry.
        ASSERT_EQ(run_probe(earlier, {"--register", "vanto", "app.vanto.desktop"}), 0);
        // In the second round the system entry from the first is still there, but it starts the
        // other copy, so the earlier build must write its own entry again.
        ASSERT_FALSE(test::read_file(user_entry).empty());
        install_system_entry(home_.path(), "Exec=" + named + " %u\nMimeType=text/plain;x-scheme-handler/vanto;\n");

        ASSERT_EQ(run_probe(installed, {"--register", "vanto", "app.vanto.desktop"}), 0);
        // A user entry of the same name takes precedence over the system one, so the stale entry
        // has to go before the installed one can take effect.
        EXPECT_FALSE(g_file_test(user_entry.c_str(), G_FILE_TEST_EXISTS));
        EXPECT_EQ(query_default(installed), (std::vector<std::string>{"app.vanto.desktop.desktop", system_entry}));

        const std::string link = "vanto://auth?code=installed";
        // The record is removed before the launch, as one left by the previous round would end the
        // wait below at once.
        const std::string record = home_.path() + "/launched";
        ::unlink(record.c_str());
        ASSERT_EQ(run_probe(installed, {"--open", link}), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (test::read_file(record).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The real path is expected in both rounds, also when Exec names the link.
        EXPECT_EQ(test::read_file(record), test::hex(installed) + "\n" + test::hex(link) + "\n");
    }
}

TEST_F(SchemeRegistration, AnInstalledEntryThatDoesNotStartThisExecutableForTheSchemeLeavesTheUserEntryInCharge) {
    const std::string probe = install_probe(home_.path() + "/build", "vanto");
    const std::string other = install_probe(home_.path() + "/usr/bin", "vanto");
    const std::string user_entry = home_.path() + "/data/applications/app.vanto.desktop.desktop";
    // Each body misses one condition for being this executable's handler. "vantox" begins with the
    // wanted scheme, so a comparison by prefix would wrongly accept it.
    const std::vector<std::string> bodies = {
        "Exec=" + other + " %u\nMimeType=x-scheme-handler/vanto;\n",              // another copy
        "Exec=" + probe + " %u\nMimeType=x-scheme-handler/vantox;\n",             // another scheme
        "Exec=" + probe + " %u\n",                                                // no scheme at all
        "Exec=" + probe + " %u\nMimeType=x-scheme-handler/vanto;\nHidden=true\n",  // deleted by the admin
        "Exec=vanto %u\nMimeType=x-scheme-handler/vanto;\n",                      // not a path
        "Exec=\"" + probe + "\nMimeType=x-scheme-handler/vanto;\n",                // broken quoting
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        ::unlink(user_entry.c_str());
        install_system_entry(home_.path(), body);
        ASSERT_EQ(run_probe(probe, {"--register", "vanto", "app.vanto.desktop"}), 0);
        auto expected = scheme_handler_desktop_entry(probe, "vanto");
        ASSERT_TRUE(expected.ok());
        // The user entry was deleted at the start of the round, so finding it here shows that this
        // registration wrote it despite the system entry.
        EXPECT_EQ(test::read_file(user_entry), *expected);
        EXPECT_EQ(query_default(probe), (std::vector<std::string>{"app.vanto.desktop.desktop", user_entry}));
    }
}

}  // namespace
}  // namespace vanto::shell::gtk
