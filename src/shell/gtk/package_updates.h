#pragma once

// The updater of a shell that the system's package manager installed: apt
// brings the new version and replaces the files under the running process,
// which goes on as it was. When the executable or the window module changes
// on disk, the new version is ready for a restart; a restart starts the new
// executable once this process has given up the session's instance.

#include <gio/gio.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/contract/services.h"
#include "shell/gtk/glib_handles.h"
#include "web/result.h"

namespace vanto::shell::gtk {

// How long the files must stay as they are before they count as replaced: a
// package manager replaces one file after the other (and may fail half-way);
// the notice waits for the whole set.
inline constexpr unsigned kReplacementSettleMs = 1000;

// A new executable larger than this is not read for its version.
inline constexpr goffset kMaxExecutableRead = 64 * 1024 * 1024;

// What makes a file on disk the one this process runs: another file renamed
// over it (as dpkg does), or new bytes written into it, changes it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t modified = 0;
    long modified_ns = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class PackageUpdates {
public:
    // On the thread whose main context the window shell runs (the changes are
    // seen there). Watches this process's executable and the window module
    // holding this code; `on_ready` is called on that thread each time the
    // files have settled after a change that replaced one of them.
    static Result<std::unique_ptr<PackageUpdates>> start(std::function<void(const UpdateReady&)> on_ready);
    ~PackageUpdates();
    PackageUpdates(const PackageUpdates&) = delete;
    PackageUpdates& operator=(const PackageUpdates&) = delete;

    // Whether the executable this process was started from is there to start.
    Result<void> check_executable() const;

    // Starts the executable at its path, without arguments, as its own
    // process: the launch a user's next start would be.
    Result<void> start_new_version() const;

private:
    struct Watched {
        std::string path;
        FileIdentity running;
        GObjectRef<GFileMonitor> monitor;
    };

    explicit PackageUpdates(std::function<void(const UpdateReady&)> on_ready) : on_ready_(std::move(on_ready)) {}
    Result<void> watch(Watched& file);
    void settle_and_check();
    static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self);
    static gboolean on_settled(gpointer self);

    std::function<void(const UpdateReady&)> on_ready_;
    Watched executable_;
    Watched module_;
    guint settle_source_ = 0;
};

// The identity of the file at `path` (following links); nothing when there is none.
std::optional<FileIdentity> identity_of(const std::string& path);

}  // namespace vanto::shell::gtk
