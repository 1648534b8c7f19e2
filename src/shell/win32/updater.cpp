/*
 * Runs update checks on a thread-pool timer and hands a verified installer over to be started
 * later. The first loaded page arms the timer; each tick runs one check and then arms the next. A
 * check fetches the manifest and its signature, lets the decision code judge them, downloads and
 * verifies the installer, and publishes it in the ready members, which the mutex guards. Starting
 * that installer, or going back to the previous version's, also writes to the state file, where
 * each change is made on freshly read entries because the window writes there too.
 */
#include "shell/win32/updater.h"

#include <sodium.h>

#include <array>
#include <utility>
#include <vector>

#include "shell/win32/os_error.h"
#include "shell/win32/updater_http.h"
#include "shell/win32/updater_trust.h"
#include "shell/win32/utf16.h"
#include "update/installer_files.h"
#include "update/update_build_settings.h"
#include "update/update_decision.h"
#include "update/update_settings.h"
#include "update/rollback.h"
#include "update/update_state.h"

namespace vanto::shell::win32 {
namespace {

// Milliseconds since the system started, which a change of the clock does not move, so schedule
// times are compared on this scale. Only the manifest decision gets wall-clock time, from
// unix_now.
std::chrono::milliseconds steady_now() { return std::chrono::milliseconds(::GetTickCount64()); }

// A missing value, a missing key or a value that is not a DWORD makes RegGetValueW fail, and that
// counts as not turned off. Only a DWORD that was read and is 0 turns updates off.
bool policy_off_under(HKEY root, const std::wstring& key) {
    DWORD value = 1;
    DWORD size = sizeof value;
    const LSTATUS status = ::RegGetValueW(root, key.c_str(), L"UpdatesEnabled", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return status == ERROR_SUCCESS && value == 0;
}

update::UnixSeconds unix_now() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // FILETIME comes in two 32-bit halves. As an example, 116444736000000000 ticks divide to
    // 11644473600 seconds, and the subtraction then gives 0, the start of 1970.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100 ns ticks since 1601-01-01 to seconds since 1970-01-01.
    return static_cast<update::UnixSeconds>(ticks / 10000000ULL) - 11644473600LL;
}

// The name of a file in updates\ for a version: made here, never taken from the URL.
std::wstring installer_name(std::string_view product, std::string_view version) {
    auto name = to_utf16(update::installer_file_name(product, version));
    return name ? std::move(name).value() : std::wstring(L"setup-x64.exe");
}

// The name a running installer of this product holds (the installer makes it).
std::wstring installer_mutex_name(const std::string& identifier) {
    auto name = to_utf16(identifier + "-setup");
    return name ? std::move(name).value() : std::wstring();
}

// Hashes the whole file through the caller's own handle, so the bytes checked are those the handle
// keeps locked. `size` receives the number of bytes read and means something only on success. The
// file position is left at the end.
Result<web::Sha256Digest> sha256_of(HANDLE file, std::uint64_t& size) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return last_os_error("cannot read the installer from its start", "SetFilePointerEx", "FALSE");
    }
    crypto_hash_sha256_state state;
    ::crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(64 * 1024);
    size = 0;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            return last_os_error("cannot read the installer", "ReadFile", "FALSE");
        }
        // A successful read of zero bytes is the end of the file.
        if (read == 0) break;
        size += read;
        ::crypto_hash_sha256_update(&state, buffer.data(), read);
    }
    web::Sha256Digest digest{};
    ::crypto_hash_sha256_final(&state, digest.data());
    return digest;
}

}  // namespace

// Either root is enough: a 1 under HKEY_LOCAL_MACHINE does not cancel a 0 under HKEY_CURRENT_USER.
// An identifier that cannot be converted to UTF-16 counts as no policy.
bool updates_turned_off_by_policy(const std::string& identifier) {
    auto name = to_utf16(identifier);
    if (!name) return false;
    const std::wstring key = L"Software\\Policies\\" + *name;
    return policy_off_under(HKEY_LOCAL_MACHINE, key) || policy_off_under(HKEY_CURRENT_USER, key);
}

// The folder is built from options_, not from the parameter, which has been moved from by then.
// This relies on options_ being declared before updates_folder_ in the class.
Win32Updater::Win32Updater(UpdaterOptions options)
    : options_(std::move(options)), updates_folder_(options_.data_folder + L"\\updates") {}

Result<std::unique_ptr<Win32Updater>> Win32Updater::create(UpdaterOptions options) {
    if (!options.state) return make_error("the updater has no state file to keep its records in");
    // A negative result is the only failure; 1 means the library was initialised before, which is
    // fine.
    if (::sodium_init() < 0) return make_error("the signature library cannot start");
    std::unique_ptr<Win32Updater> updater(new Win32Updater(std::move(options)));
    // The timer keeps the raw address of the object, which stays the same when the unique_ptr is
    // moved. It is only created here and does not run until schedule_after sets it.
    updater->timer_ = ::CreateThreadpoolTimer(&Win32Updater::on_timer, updater.get(), nullptr);
    if (updater->timer_ == nullptr) return last_os_error("cannot make the update timer", "CreateThreadpoolTimer", "NULL");
    return updater;
}

// A running callback uses this object through a raw pointer, so the destructor waits for it, which
// can take as long as a download. It must therefore not run inside the callback, for instance from
// on_ready, where it would wait for itself. The timer is null when creation failed.
Win32Updater::~Win32Updater() {
    if (timer_ != nullptr) {
        ::SetThreadpoolTimer(timer_, nullptr, 0, 0);
        ::WaitForThreadpoolTimerCallbacks(timer_, TRUE);
        ::CloseThreadpoolTimer(timer_);
    }
}

// Only stores the callback; the timer is armed by page_loaded. It should be set before the first
// check, because a version that became ready without a callback is not reported by later checks.
void Win32Updater::start(std::function<void(const UpdateReady&)> on_ready) {
    std::lock_guard hold(lock_);
    on_ready_ = std::move(on_ready);
}

void Win32Updater::page_loaded() {
    std::optional<std::chrono::milliseconds> first;
    {
        std::lock_guard hold(lock_);
        first = schedule_.page_loaded(steady_now());
    }
    // If the due time has already passed, the difference is negative and is raised to 0, which
    // fires at once. A negative delay would turn into a positive due time, which the timer reads
    // as an absolute date.
    if (first) schedule_after(std::max(*first - steady_now(), std::chrono::milliseconds(0)));
}

void Win32Updater::schedule_after(std::chrono::milliseconds delay) {
    // Relative due times are negative, in 100 ns.
    const LONGLONG due = -static_cast<LONGLONG>(delay.count()) * 10000;
    // The signed 64-bit due time is split into two halves: 1500 ms becomes -15000000, and its
    // two's complement bits go into the low and high words. The period of 0 in the call makes the
    // timer fire once, so each tick has to arm the next.
    FILETIME when{};
    when.dwLowDateTime = static_cast<DWORD>(due & 0xFFFFFFFF);
    when.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(due) >> 32);
    ::SetThreadpoolTimer(timer_, &when, 0, 0);
}

// The next check is planned after this one has ended, whatever its outcome, so timer checks do not
// overlap and a failure does not stop the series.
void CALLBACK Win32Updater::on_timer(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
    auto* updater = static_cast<Win32Updater*>(context);
    (void)updater->check_now();
    const auto next = updater->schedule_.check_ended(steady_now(), updater->options_.random());
    updater->schedule_after(next - steady_now());
}

// The callback runs on whichever thread logs, the timer's included, and may be empty.
void Win32Updater::log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

// Returns a copy taken under the lock. It must not be called with lock_ held, because std::mutex
// is not recursive. An empty ready_version_ stands for nothing ready.
std::optional<std::string> Win32Updater::ready_version() const {
    std::lock_guard hold(lock_);
    if (ready_version_.empty()) return std::nullopt;
    return ready_version_;
}

// Only one check runs at a time: a call made during another returns false at once, without waiting
// for that one's outcome. The lock is held only for short reads and writes of members, never
// across network or disk work, so other threads can still ask for the ready version.
bool Win32Updater::check_now() {
    {
        std::lock_guard hold(lock_);
        if (checking_) return false;
        checking_ = true;
    }
    // Clears checking_ on every way out, of which there are many; a flag left set would turn away
    // each later check.
    struct Done {
        Win32Updater& updater;
        ~Done() {
            std::lock_guard hold(updater.lock_);
            updater.checking_ = false;
        }
    } done{*this};

    StateStore& state = *options_.state;
    bool note_page = false;
    {
        std::lock_guard hold(lock_);
        // True only for the first check of the process, as the flag is set in the same step that
        // reads it. The record is written here, not in page_loaded, so the thread that reports the
        // page does no file work.
        note_page = !std::exchange(page_noted_, true);
    }
    // Before this check's outcome is logged: a caller that waits for that line finds the folder as the check left it.
    remove_old_installers();
    if (note_page) {
        (void)state.change([&](StateEntries& entries) {
            update::RollbackRecord rollback = update::rollback_record_from(entries);
            update::note_page_shown(rollback, options_.version);
            update::store_rollback_record(entries, rollback);
        });
    }
    // Cleaning the folder and noting the page come before this test, so they happen even when
    // policy stops the check. Policy is read anew each time and nothing is fetched before it.
    if (updates_turned_off_by_policy(options_.identifier)) {
        log("update check: turned off by policy");
        return false;
    }
    const auto manifest_url = to_utf16(update::kUpdateManifestUrl);
    if (!manifest_url) return false;
    const std::wstring agent = updater_user_agent(options_.product_name, options_.version);
    std::string manifest_text;
    // The pieces are gathered in memory, with kMaxManifestBytes passed as the size limit.
    // Returning true asks for the next piece.
    auto fetched = https_get(*manifest_url, agent, kManifestLimits, update::kMaxManifestBytes,
                             [&](std::span<const std::uint8_t> piece) {
                                 manifest_text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                                 return true;
                             });
    if (!fetched) {
        log("update check: no manifest: " + fetched.error().message);
        return false;
    }
    std::string signature_text;
    auto signature_fetched = https_get(*manifest_url + L".minisig", agent, kManifestLimits,
                                       update::kMaxSignatureFileBytes, [&](std::span<const std::uint8_t> piece) {
                                           signature_text.append(reinterpret_cast<const char*>(piece.data()),
                                                                 piece.size());
                                           return true;
                                       });
    // A transfer that broke off may have left part of the signature behind. It is dropped, and the
    // decision is still made, with an empty text.
    if (!signature_fetched) signature_text.clear();

    update::UpdateRecord record = update::update_record_from(state.read());
    // Read before the bucket is chosen, so it tells whether the state file already held one. A new
    // bucket has to be stored, or the next check would choose another.
    const bool had_bucket = record.rollout_bucket.has_value();
    const std::uint32_t bucket = update::rollout_bucket(record, options_.random());
    const auto keys = update::build_public_keys();
    const auto hosts = update::build_allowed_hosts(options_.service_host);
    update::UpdateContext context;
    context.running_version = options_.running_version;
    context.accepted_keys = keys;
    context.allowed_hosts = hosts;
    context.highest_sequence = record.highest_sequence;
    context.now = unix_now();
    context.rollout_bucket = bucket;
    context.withdrawn_versions = record.withdrawn_versions;
    const auto decision = update::decide_update(
        {reinterpret_cast<const unsigned char*>(manifest_text.data()), manifest_text.size()}, signature_text, context);

    const auto* refusal = std::get_if<update::UpdateRefusal>(&decision);
    const auto* manifest = std::get_if<update::UpdateManifest>(&decision);
    // Written when the bucket is new or a manifest was accepted, and before the download, so the
    // sequence is kept even if the download fails.
    if (!had_bucket || manifest) {
        // What the window or the fatal path wrote since the read above stays.
        const auto written = state.change([&](StateEntries& entries) {
            update::UpdateRecord now = update::update_record_from(entries);
            // The stored sequence only rises: with 7 on file, a manifest numbered 9 raises it to
            // 9, while one numbered 5 leaves it. A bucket that is on file by now is kept too.
            if (manifest && manifest->sequence > now.highest_sequence) now.highest_sequence = manifest->sequence;
            if (!now.rollout_bucket) now.rollout_bucket = bucket;
            update::store_update_record(entries, now);
        });
        if (!written) log("update check: cannot keep the update record: " + written.error().message);
    }
    // After this return the code uses manifest without a null test, relying on a decision that is
    // not a refusal being a manifest.
    if (refusal) {
        log("update check: refused: " + std::string(update::refusal_text(*refusal)));
        return false;
    }
    // The installer is still held open from an earlier check, so it is neither downloaded nor
    // reported a second time.
    if (ready_version() == manifest->version_text) {
        log("update check: " + manifest->version_text + " is ready already");
        return true;
    }
    if (auto verified = download_and_verify(*manifest); !verified) {
        log("update check: " + manifest->version_text + " not taken: " + verified.error().message);
        return false;
    }
    log("update check: " + manifest->version_text + " is ready");
    // The callback is copied under the lock and called outside it, so it may itself call
    // ready_version or start_installer, which take the same mutex.
    std::function<void(const UpdateReady&)> on_ready;
    {
        std::lock_guard hold(lock_);
        on_ready = on_ready_;
    }
    if (on_ready) on_ready(UpdateReady{UpdateWay::installer_ready, manifest->version_text});
    return true;
}

// Downloads to a ".partial" name and renames once the transfer has succeeded, then verifies the
// renamed file through a handle that stays open. Nothing is published in the members until every
// check has passed, so a failure leaves an earlier ready installer as it was.
Result<void> Win32Updater::download_and_verify(const update::UpdateManifest& manifest) {
    // CreateDirectoryW makes a single level, so the data folder comes before the updates folder
    // inside it. A folder that exists already is not an error.
    if (!::CreateDirectoryW(options_.data_folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return last_os_error("cannot make the shell's data folder", "CreateDirectoryW", "FALSE");
    }
    if (!::CreateDirectoryW(updates_folder_.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return last_os_error("cannot make the updates folder", "CreateDirectoryW", "FALSE");
    }
    const std::wstring path = installer_path(manifest.version_text);
    const std::wstring partial = path + L".partial";
    {
        // CREATE_ALWAYS empties what an earlier attempt left. The handle shares nothing, so it has
        // to be closed by the end of this block before the file can be renamed.
        UniqueHandle out(::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        // The wrapper's empty value is null, so the failure value is released by hand to keep it
        // from being passed to CloseHandle.
        if (out.get() == INVALID_HANDLE_VALUE) {
            (void)out.release();
            return last_os_error("cannot make the download's file", "CreateFileW", "INVALID_HANDLE_VALUE");
        }
        const auto url = to_utf16(manifest.url);
        if (!url) return url.error();
        // Carries a write error out of the callback, whose false stops the transfer. It is looked
        // at before `got`, so a full disk is reported as a write error and not as a failed
        // download. A short write counts as a failure as well.
        Result<void> written = success();
        auto got = https_get(*url, updater_user_agent(options_.product_name, options_.version), kInstallerLimits,
                             manifest.size, [&](std::span<const std::uint8_t> piece) {
                                 DWORD wrote = 0;
                                 if (!::WriteFile(out.get(), piece.data(), static_cast<DWORD>(piece.size()), &wrote,
                                                  nullptr) ||
                                     wrote != piece.size()) {
                                     written = last_os_error("cannot write the download", "WriteFile", "FALSE");
                                     return false;
                                 }
                                 return true;
                             });
        if (!written) return written.error();
        if (!got) {
            // The file cannot be deleted while this unshared handle is open, so it is closed
            // first.
            out.reset();
            ::DeleteFileW(partial.c_str());
            return make_error("the download failed: " + got.error().message);
        }
    }
    if (!::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return last_os_error("cannot put the download in place", "MoveFileExW", "FALSE");
    }
    // From here to the installer's start nothing can change the file: it is
    // checked through this handle, which shares neither writing nor deleting.
    UniqueHandle held(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (held.get() == INVALID_HANDLE_VALUE) {
        (void)held.release();
        return last_os_error("cannot open the downloaded installer", "CreateFileW", "INVALID_HANDLE_VALUE");
    }
    std::uint64_t size = 0;
    auto digest = sha256_of(held.get(), size);
    if (!digest) return digest.error();
    // Both the byte count and the digest must match the manifest; the size is compared separately
    // so that the message can tell the two apart.
    if (size != manifest.size || *digest != manifest.sha256) {
        held.reset();
        ::DeleteFileW(path.c_str());
        return make_error(size != manifest.size ? "the installer is not of the manifest's size"
                                                : "the installer's SHA-256 is not the manifest's");
    }
    // The handle is still open during this check, so the publisher is judged on the same file that
    // was hashed. It is closed before the deletion because it does not share deleting.
    if (auto trusted = check_installer_publisher(held.get(), path); !trusted) {
        held.reset();
        ::DeleteFileW(path.c_str());
        return trusted.error();
    }
    // The lock is taken only now, after the slow work. The three members change together, so
    // start_installer cannot see a version with another one's path. The assignment closes the
    // handle of an installer that was ready before, which lets a later cleanup delete that file.
    std::lock_guard hold(lock_);
    ready_file_ = std::move(held);
    ready_path_ = path;
    ready_version_ = manifest.version_text;
    return success();
}

std::wstring Win32Updater::installer_path(std::string_view version) const {
    return updates_folder_ + L"\\" + installer_name(options_.product_name, version);
}

// Lists the files first and deletes afterwards. A missing updates folder simply ends it, and a
// name that cannot be converted to UTF-8 is left alone.
void Win32Updater::remove_old_installers() {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = updates_folder_ + L"\\*";
    const UniqueFind search(::FindFirstFileW(pattern.c_str(), &found));
    if (!search) return;
    std::vector<std::string> names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (auto name = to_utf8(found.cFileName)) names.push_back(std::move(name).value());
    } while (::FindNextFileW(search.get(), &found));
    // With 1.4.0 running, 1.3.0 recorded as the previous version and 1.5.0 ready, all three are
    // passed as versions to keep. The previous one is needed by go_back_if_due, which starts its
    // installer from this folder.
    std::vector<std::string> kept{options_.version};
    if (auto previous = update::rollback_record_from(options_.state->read()).previous_version; !previous.empty()) {
        kept.push_back(std::move(previous));
    }
    if (auto ready = ready_version()) kept.push_back(std::move(ready).value());
    for (const std::string& name : update::installers_to_remove(names, options_.product_name, kept)) {
        // One that is held open (checked and waiting to start) the system does not delete.
        if (auto wide = to_utf16(name)) (void)::DeleteFileW((updates_folder_ + L"\\" + *wide).c_str());
    }
}

// Reads and rewrites the record within one change of the state file. The result is ignored: if the
// write fails, this start leaves no trace in the record.
void Win32Updater::note_failed_start() {
    (void)options_.state->change([&](StateEntries& entries) {
        update::RollbackRecord rollback = update::rollback_record_from(entries);
        update::note_failed_start(rollback, options_.version);
        update::store_rollback_record(entries, rollback);
    });
}

// Works in a fixed order: open the kept installer, store the records, start the process. False
// means that the installer was not started and the caller carries on; true means that it is
// running.
bool Win32Updater::go_back_if_due() {
    const auto previous = update::rollback_due(update::rollback_record_from(options_.state->read()), options_.version);
    if (!previous) return false;
    std::wstring path = installer_path(*previous);
    // Its installer was kept beside the updates (every installer copies itself there).
    UniqueHandle held(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    // Tested before any record changes, so a missing installer does not withdraw the running
    // version.
    if (held.get() == INVALID_HANDLE_VALUE) {
        (void)held.release();
        log("going back to " + *previous + ": its installer is not kept");
        return false;
    }
    const auto written = options_.state->change([&](StateEntries& entries) {
        // check_now passes the withdrawn versions to the decision, which is how this version is
        // kept from being offered again.
        update::UpdateRecord record = update::update_record_from(entries);
        record.withdrawn_versions.push_back(options_.version);
        update::store_update_record(entries, record);
        // A fresh record replaces the old one, so what was noted about this version's starts is
        // gone, and only the previous version is named, as the last to show a page.
        update::RollbackRecord rollback;
        rollback.last_version_showing_page = *previous;
        update::store_rollback_record(entries, rollback);
    });
    if (!written) {
        // Without the record the same version would be offered again and again.
        log("going back to " + *previous + ": cannot keep the record: " + written.error().message);
        return false;
    }
    // The path is quoted because folder names may contain spaces. The string is not const because
    // CreateProcessW may write to the command line it is given.
    std::wstring command = L"\"" + path + L"\" /S /UPDATE /RESTART";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, updates_folder_.c_str(),
                          &startup, &process)) {
        log(last_os_error("going back to " + *previous, "CreateProcessW", "FALSE").message);
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    log(options_.version + " failed to start " + std::to_string(update::kFailedStartsBeforeRollback) +
        " times: going back to " + *previous);
    return true;
}

// Holds the lock from the first test to the end, so two callers cannot start the same installer
// and a check cannot replace the ready members midway. Code called from here must not take the
// lock again.
Result<void> Win32Updater::start_installer(bool restart) {
    std::lock_guard hold(lock_);
    if (ready_version_.empty()) return make_error("no update is ready");
    // Windows is ending the session: an installer started now would be cut off.
    if (::GetSystemMetrics(SM_SHUTTINGDOWN) != 0) return make_error("the session is ending");
    const std::wstring mutex_name = installer_mutex_name(options_.identifier);
    // Opening succeeds only if the mutex exists, which means an installer holds it. The handle is
    // closed when the if statement ends, so the mutex is not kept alive from here.
    if (UniqueHandle running(::OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str())); running) {
        return make_error("an installer of this product is running");
    }
    // Noted before it starts: the new version's first starts are watched from then on.
    (void)options_.state->change([&](StateEntries& entries) {
        update::RollbackRecord rollback = update::rollback_record_from(entries);
        update::note_update_applied(rollback, options_.version, ready_version_);
        update::store_rollback_record(entries, rollback);
    });
    std::wstring command = L"\"" + ready_path_ + L"\" /S /UPDATE";
    if (restart) command += L" /RESTART";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // ready_file_ is still open here, so the file that starts is the one that was verified. On
    // failure the ready members stay as they are, and the call can be made again.
    if (!::CreateProcessW(ready_path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          updates_folder_.c_str(), &startup, &process)) {
        return last_os_error("cannot start the installer", "CreateProcessW", "FALSE");
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Released only once the process exists. Clearing the version makes a second call answer that
    // no update is ready; ready_path_ keeps its old text, but it is used only while a version is
    // set.
    ready_file_.reset();
    ready_version_.clear();
    return success();
}

}  // namespace vanto::shell::win32
