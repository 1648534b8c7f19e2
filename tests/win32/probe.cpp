// vanto_win32_probe.exe: drives one Win32 service of the shell at a time, so
// that the tests can watch it from another process.
//
//   host <identifier> <record file>   be the instance of <identifier>: record each
//                                     handover's payload (hex, one a line) and keep
//                                     a window titled "vanto-probe" open; a second
//                                     launch with the same identifier hands over
//   register <scheme> <identifier>    register the link scheme for this executable
//   fatal <message>                   the fatal path
//   open <url>                        the URL opener
//   record <file> <argument>...       write the arguments, one a line

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shell/contract/handover.h"
#include "shell/win32/main_window.h"
#include "shell/win32/platform.h"

namespace {

using vanto::shell::Launch;
using vanto::shell::win32::Win32Platform;

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "probe: %s\n", message.c_str());
    return 1;
}

int host(Win32Platform& platform, const std::string& identifier, const std::string& record_file) {
    auto started = platform.start_single_instance(identifier, [record_file](Launch launch) {
        std::ofstream record(record_file, std::ios::app | std::ios::binary);
        record << hex(vanto::shell::encode_handover(launch)) << "\n";
    });
    if (!started) return fail(started.error().message);
    platform.run_event_loop([&platform] {
        vanto::shell::win32::MainWindowOptions options;
        options.label = "main";
        options.title = L"vanto-probe";
        options.inner_size = {400, 300};
        options.decorations = false;
        auto window = platform.open_main_window(std::move(options));
        if (!window) platform.fatal("probe: " + window.error().message);
    });
}

}  // namespace

int main() {
    Win32Platform platform;
    const std::vector<std::string> args = platform.this_launch().args;
    if (args.size() < 2) return fail("no command");
    const std::string& command = args[1];

    if (command == "host" && args.size() == 4) return host(platform, args[2], args[3]);
    if (command == "register" && args.size() == 4) {
        auto registered = platform.register_link_scheme(args[2], args[3]);
        return registered ? 0 : fail(registered.error().message);
    }
    if (command == "fatal" && args.size() == 3) platform.fatal(args[2]);
    if (command == "open" && args.size() == 3) {
        auto opened = platform.open_url(args[2], std::nullopt);
        return opened ? 0 : fail(opened.error().message);
    }
    if (command == "record" && args.size() >= 3) {
        std::ofstream record(args[2], std::ios::binary);
        for (std::size_t i = 3; i < args.size(); ++i) record << args[i] << "\n";
        return 0;
    }
    return fail("unknown command " + command);
}
