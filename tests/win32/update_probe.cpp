// vanto_update_probe.exe: the Windows updater as the shell makes it, driven
// from a test script under Wine.
//
//   check [apply] [restart]   a page loaded: wait for the check it starts (at
//                             most 120 s), print each line the updater logs and
//                             "ready <version>" or "not ready"; with apply,
//                             start the installer as the shell does at quit
//   start-cost <rounds>       what the updater adds to the shell's start (made,
//                             the rollback record read, the policy read): the
//                             median and the slowest round, in microseconds
//   trust <DER certificate>   add a throw-away authority to this user's root
//                             store (in the test's own Wine prefix only)
//   publisher <file>          the installer check's Authenticode step on a
//                             file held as the updater holds a download:
//                             "publisher: taken" or "publisher: refused: <why>"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <shlobj.h>

#include "config/app_settings.h"
#include "shell/win32/random_source.h"
#include "shell/win32/unique_handle.h"
#include "shell/win32/updater.h"
#include "shell/win32/updater_trust.h"
#include "shell/win32/utf16.h"

namespace {

using vanto::shell::win32::UpdaterOptions;
using vanto::shell::win32::Win32Updater;

// Reads the whole file in binary mode, since DER is not text, and hands the bytes over as they
// are. The exit code is 1 when there are no bytes or the store refuses them.
int trust(const char* file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> der{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened yields no bytes, just as an empty one does, so both end here.
    if (der.empty()) return std::fprintf(stderr, "probe: no certificate in %s\n", file), 1;
    if (!::CertAddEncodedCertificateToSystemStoreW(L"Root", der.data(), static_cast<DWORD>(der.size()))) {
        return std::fprintf(stderr, "probe: CertAddEncodedCertificateToSystemStoreW failed (%lu)\n", ::GetLastError()), 1;
    }
    std::printf("probe: the throw-away authority is trusted in this prefix\n");
    return 0;
}

// Gives the updater its options, starts it, reports a page load and blocks until the first log
// line or the time limit. "not ready" still exits with 0, so a script has to read the output; 1
// means that the set-up failed or the installer did not start.
int check(bool apply, bool restart) {
    auto settings = vanto::config::build_app_settings(std::nullopt);
    if (!settings) return std::fprintf(stderr, "probe: %s\n", settings.error().message.c_str()), 1;
    PWSTR local = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local))) return 1;
    std::wstring folder(local);
    ::CoTaskMemFree(local);
    folder += L"\\" + *vanto::shell::win32::to_utf16(settings->identifier);
    // The state file sits in the folder named after the identifier under the user's local
    // application data, the same path the shell's window tests work out, so the probe works on the
    // shell's own state.
    const auto state = std::make_shared<vanto::shell::StateStore>(
        folder + L"\\state", vanto::shell::StateFileAccess{&vanto::shell::read_state_file, &vanto::shell::write_state_file});

    // The log callback holds references to these, and `random` is held the same way. They are
    // declared before the updater because locals are destroyed in reverse order, so they outlive
    // it.
    std::mutex lock;
    std::condition_variable ended;
    bool check_ended = false;
    vanto::shell::win32::RandomSource random;
    UpdaterOptions options;
    options.product_name = settings->product_name;
    options.version = settings->version;
    options.running_version = settings->parsed_version;
    options.identifier = settings->identifier;
    options.service_host = settings->service_host;
    options.data_folder = folder;
    options.state = state;
    options.random = [&random] {
        std::uint32_t value = 0;
        random.fill(std::span(reinterpret_cast<std::uint8_t*>(&value), sizeof value));
        return value;
    };
    // The first line logged, whatever it says, ends the wait below; later lines are just printed.
    // The flush matters when stdout is a pipe, where lines would otherwise sit in the buffer. The
    // flag is set under the lock so that the waiting thread cannot miss the change.
    options.log = [&](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        std::lock_guard hold(lock);
        check_ended = true;
        ended.notify_all();
    };
    auto updater = Win32Updater::create(std::move(options));
    if (!updater) return std::fprintf(stderr, "probe: %s\n", updater.error().message.c_str()), 1;
    std::string reported;
    (*updater)->start([&](const vanto::shell::UpdateReady& ready) { reported = ready.version; });
    // Read before the page load is reported, so that work done inside that call counts too.
    const ULONGLONG started = ::GetTickCount64();
    (*updater)->page_loaded();
    {
        std::unique_lock hold(lock);
        // The predicate covers a line logged before the wait begins, which returns at once, and
        // spurious wake-ups, which go back to waiting. Running out of time is no error here: the
        // code goes on and asks for the ready version.
        ended.wait_for(hold, std::chrono::seconds(120), [&] { return check_ended; });
    }
    // Whole seconds, rounded down: 2999 ms prints as 2.
    std::printf("check took %llu s\n", (::GetTickCount64() - started) / 1000);
    // This answer alone decides the result; the version the callback received is only printed
    // beside it.
    const auto ready = (*updater)->ready_version();
    if (!ready) {
        std::printf("not ready\n");
        return 0;
    }
    std::printf("ready %s (reported %s)\n", ready->c_str(), reported.c_str());
    // `restart` is used only past this point, so without `apply` it changes nothing.
    if (!apply) return 0;
    auto started_installer = (*updater)->start_installer(restart);
    if (!started_installer) return std::printf("installer not started: %s\n", started_installer.error().message.c_str()), 1;
    std::printf("installer started\n");
    return 0;
}

// Settings, folder and state store are made once, outside the timed part, and shared by the
// rounds. `rounds` must be at least 1, which main sees to, because the median and the slowest are
// read from the list unchecked.
int start_cost(int rounds) {
    auto settings = vanto::config::build_app_settings(std::nullopt);
    if (!settings) return 1;
    PWSTR local = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local))) return 1;
    std::wstring folder(local);
    ::CoTaskMemFree(local);
    folder += L"\\" + *vanto::shell::win32::to_utf16(settings->identifier);
    const auto state = std::make_shared<vanto::shell::StateStore>(
        folder + L"\\state", vanto::shell::StateFileAccess{&vanto::shell::read_state_file, &vanto::shell::write_state_file});
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    std::vector<double> costs;
    for (int round = 0; round < rounds; ++round) {
        LARGE_INTEGER begin{};
        LARGE_INTEGER end{};
        ::QueryPerformanceCounter(&begin);
        // What Win32Platform::start_updates does before the window is made.
        UpdaterOptions options;
        options.product_name = settings->product_name;
        options.version = settings->version;
        options.running_version = settings->parsed_version;
        options.identifier = settings->identifier;
        options.service_host = settings->service_host;
        options.data_folder = folder;
        options.state = state;
        // A constant replaces the random source that `check` uses, so drawing random bytes is not
        // part of the figure.
        options.random = [] { return 0u; };
        auto updater = Win32Updater::create(std::move(options));
        if (!updater) return 1;
        (*updater)->start([](const vanto::shell::UpdateReady&) {});
        // If the updater does go back, the run stops with 1 and prints no figures.
        if ((*updater)->go_back_if_due()) return 1;
        (void)vanto::shell::win32::updates_turned_off_by_policy(settings->identifier);
        ::QueryPerformanceCounter(&end);
        // Ticks to microseconds: 25,000 ticks at 10,000,000 a second give 2500. The updater is
        // destroyed at the end of the round, after the second reading, so its destruction is not
        // counted.
        costs.push_back(static_cast<double>(end.QuadPart - begin.QuadPart) * 1e6 /
                        static_cast<double>(frequency.QuadPart));
    }
    // Sorting puts the slowest round last and the median at size / 2: index 2 of 5 rounds, and for
    // 4 rounds also index 2, the upper of the two middle ones.
    std::sort(costs.begin(), costs.end());
    std::printf("updater start cost over %d rounds: median %.0f us, slowest %.0f us\n", rounds,
                costs[costs.size() / 2], costs.back());
    return 0;
}

// Both verdicts exit with 0 and differ only in the printed line; 1 means that the file could not
// be checked at all.
int publisher(const char* file) {
    const auto path = vanto::shell::win32::to_utf16(file);
    if (!path) return 1;
    // Sharing for reading only keeps others from writing to or deleting the file while the handle
    // is open, so it stays the same throughout the check.
    vanto::shell::win32::UniqueHandle held(::CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CreateFileW signals failure with this value, not with null. It is taken out of the wrapper
    // first, so that no destructor tries to close it.
    if (held.get() == INVALID_HANDLE_VALUE) {
        (void)held.release();
        return std::fprintf(stderr, "probe: cannot open %s\n", file), 1;
    }
    const auto checked = vanto::shell::win32::check_installer_publisher(held.get(), *path);
    if (checked) {
        std::printf("publisher: taken\n");
    } else {
        std::printf("publisher: refused: %s\n", checked.error().message.c_str());
    }
    return 0;
}

}  // namespace

// A known command with the wrong number of arguments falls through to the usage text and exit code
// 2, apart from the 1 of a failed run.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "trust" && argc == 3) return trust(argv[2]);
    if (command == "publisher" && argc == 3) return publisher(argv[2]);
    // atoi gives 0 for text that is no number, so "abc", "0" and "-5" all run one round.
    if (command == "start-cost" && argc == 3) return start_cost(std::max(1, std::atoi(argv[2])));
    if (command == "check") {
        bool apply = false;
        bool restart = false;
        // The words may come in either order, and unknown ones are ignored.
        for (int i = 2; i < argc; ++i) {
            apply = apply || std::string(argv[i]) == "apply";
            restart = restart || std::string(argv[i]) == "restart";
        }
        return check(apply, restart);
    }
    std::fprintf(stderr, "usage: vanto_update_probe check [apply] [restart] | start-cost <rounds> | trust <certificate> | publisher <file>\n");
    return 2;
}
