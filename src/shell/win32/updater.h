#pragma once

// The Windows updater: checks the build's update manifest in the background
// (the first time after the first page, then on the portable schedule),
// fetches the installer it names into %LOCALAPPDATA%\<identifier>\updates,
// checks its size and SHA-256 (and, in a signed build, its Authenticode
// signer), and holds it open without write or delete sharing from that check
// until it is started, silently for this user, when the shell quits. Every
// failure is logged and left for the next check; none reaches the user.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/contract/services.h"
#include "shell/rules/state_store.h"
#include "shell/win32/unique_handle.h"
#include "update/manifest.h"
#include "update/update_schedule.h"
#include "web/result.h"
#include "web/semver.h"

namespace vanto::shell::win32 {

struct UpdaterOptions {
    std::string product_name;
    std::string version;
    web::SemanticVersion running_version;
    std::string identifier;
    std::string service_host;
    std::wstring data_folder;  // %LOCALAPPDATA%\<identifier>: updates\ lives there
    // The shell's state file, which the window writes too, from its own thread.
    std::shared_ptr<StateStore> state;
    std::function<std::uint32_t()> random;
    // Each check's outcome, in a line (the shell sends it to the debugger's output).
    std::function<void(const std::string&)> log;
};

// Whether a managed machine turned updates off: a DWORD UpdatesEnabled of 0
// under HKLM\Software\Policies\<identifier> or the same under HKCU.
bool updates_turned_off_by_policy(const std::string& identifier);

class Win32Updater {
public:
    static Result<std::unique_ptr<Win32Updater>> create(UpdaterOptions options);
    ~Win32Updater();
    Win32Updater(const Win32Updater&) = delete;
    Win32Updater& operator=(const Win32Updater&) = delete;

    // Where a verified installer is reported (any thread).
    void start(std::function<void(const UpdateReady&)> on_ready);
    // A page of the service loaded (any thread): the first one schedules the first check at once.
    void page_loaded();
    // One whole check, on the calling thread: manifest, decision, download,
    // verification. True when an installer is ready afterwards.
    bool check_now();

    std::optional<std::string> ready_version() const;

    // The rollback's records (update/rollback.h) in the state file.
    // This version ended on the fatal path before its first page.
    void note_failed_start();
    // When the version this one replaced is due back: starts its kept
    // installer silently (it starts the shell again when done), withdraws
    // this version, and says so; the caller then ends the process.
    bool go_back_if_due();
    // Starts the ready installer silently (and, with `restart`, asks it to
    // start the shell when it is done). Refused during a log-off or shut-down,
    // while an installer of this product runs, or with nothing ready.
    Result<void> start_installer(bool restart);

private:
    explicit Win32Updater(UpdaterOptions options);
    static void CALLBACK on_timer(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER);
    void schedule_after(std::chrono::milliseconds delay);
    void log(const std::string& line) const;
    std::wstring installer_path(std::string_view version) const;
    // Installers in updates\ that neither this version, nor a rollback, nor
    // the next start need any longer (update/installer_files.h).
    void remove_old_installers();
    // The installer checked and held open: its path.
    Result<void> download_and_verify(const update::UpdateManifest& manifest);

    UpdaterOptions options_;
    std::wstring updates_folder_;
    PTP_TIMER timer_ = nullptr;
    mutable std::mutex lock_;
    update::UpdateSchedule schedule_{update::kUpdateChecks};
    std::function<void(const UpdateReady&)> on_ready_;
    bool checking_ = false;
    bool page_noted_ = false;  // the first page's note is written by the check it starts
    std::string ready_version_;
    std::wstring ready_path_;
    // The verified installer, open without write or delete sharing.
    UniqueHandle ready_file_;
};

}  // namespace vanto::shell::win32
