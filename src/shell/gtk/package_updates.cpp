#include "shell/gtk/package_updates.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "shell/gtk/link_scheme.h"
#include "update/version_mark.h"

namespace vanto::shell::gtk {

namespace {

std::optional<FileIdentity> identity_from(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The version the file at `path` carries; empty when it cannot be read or carries none.
std::string version_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size > kMaxExecutableRead) return {};
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
    GCharPtr owned(contents);
    return find_version_mark(std::string_view(contents, length)).value_or(std::string());
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return identity_from(info);
}

Result<std::unique_ptr<PackageUpdates>> PackageUpdates::start(std::function<void(const UpdateReady&)> on_ready) {
    std::unique_ptr<PackageUpdates> updates(new PackageUpdates(std::move(on_ready)));

    auto path = running_executable_path();
    if (!path) return path.error();
    updates->executable_.path = std::move(path).value();
    // The file the process runs, also when it is no longer at its path.
    struct stat running {};
    if (::stat("/proc/self/exe", &running) != 0) return make_error("the running executable cannot be examined");
    updates->executable_.running = *identity_from(running);

    Dl_info module {};
    if (::dladdr(reinterpret_cast<void*>(&PackageUpdates::on_settled), &module) == 0 || module.dli_fname == nullptr) {
        return make_error("the window module's path cannot be found");
    }
    updates->module_.path = module.dli_fname;
    const auto module_identity = identity_of(updates->module_.path);
    if (!module_identity) return make_error("the window module " + updates->module_.path + " cannot be examined");
    updates->module_.running = *module_identity;

    for (Watched* file : {&updates->executable_, &updates->module_}) {
        auto watched = updates->watch(*file);
        if (!watched) return watched.error();
    }
    return updates;
}

PackageUpdates::~PackageUpdates() {
    if (settle_source_ != 0) g_source_remove(settle_source_);
    for (Watched* file : {&executable_, &module_}) {
        if (file->monitor) g_signal_handlers_disconnect_by_data(file->monitor.get(), this);
    }
}

Result<void> PackageUpdates::watch(Watched& file) {
    GObjectRef<GFile> location = GObjectRef<GFile>::adopt(g_file_new_for_path(file.path.c_str()));
    GError* raw = nullptr;
    // The file's own monitor watches its folder, so a file renamed over it is seen as well.
    file.monitor = GObjectRef<GFileMonitor>::adopt(g_file_monitor_file(location.get(), G_FILE_MONITOR_NONE, nullptr, &raw));
    GErrorPtr error(raw);
    if (!file.monitor) return make_error("cannot watch " + file.path + ": " + describe(error, "unknown error"));
    g_signal_connect(file.monitor.get(), "changed", G_CALLBACK(&PackageUpdates::on_changed), this);
    return success();
}

void PackageUpdates::on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
    auto* self = static_cast<PackageUpdates*>(data);
    // Each change puts the look off again, until the files have been quiet for a while.
    if (self->settle_source_ != 0) g_source_remove(self->settle_source_);
    self->settle_source_ = g_timeout_add(kReplacementSettleMs, &PackageUpdates::on_settled, self);
}

gboolean PackageUpdates::on_settled(gpointer data) {
    auto* self = static_cast<PackageUpdates*>(data);
    self->settle_source_ = 0;
    self->settle_and_check();
    return G_SOURCE_REMOVE;
}

void PackageUpdates::settle_and_check() {
    bool replaced = false;
    for (const Watched* file : {&executable_, &module_}) {
        // A file that is gone (the package removed, or between two steps) is no new version.
        const auto now = identity_of(file->path);
        if (now && *now != file->running) replaced = true;
    }
    if (!replaced || !identity_of(executable_.path) || !identity_of(module_.path)) return;
    on_ready_(UpdateReady{UpdateWay::package_replaced, version_of(executable_.path)});
}

Result<void> PackageUpdates::check_executable() const {
    if (::access(executable_.path.c_str(), X_OK) != 0) {
        return make_error("the new version cannot be started: " + executable_.path + " is not an executable file");
    }
    return success();
}

Result<void> PackageUpdates::start_new_version() const {
    gchar* argv[] = {const_cast<gchar*>(executable_.path.c_str()), nullptr};
    GError* raw = nullptr;
    // GLib closes every descriptor but the standard three in the child, and
    // reaps it should it end first; it outlives this process.
    const gboolean started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &raw);
    GErrorPtr error(raw);
    if (!started) return make_error("cannot start " + executable_.path + ": " + describe(error, "unknown error"));
    return success();
}

}  // namespace vanto::shell::gtk
