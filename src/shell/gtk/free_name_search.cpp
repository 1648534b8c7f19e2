/*
 * Finds and reserves a free file name on a worker thread, then hands it to the caller's callback.
 * One Search record, owned by a GTask, carries the request over and the result back; the worker is
 * done with it before the callback reads it, so it needs no lock.
 */
#include "shell/gtk/free_name_search.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <memory>
#include <utility>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

struct Search {
    FreeNameSearch search;
    FreeNameFound found;
    std::optional<DownloadNames::Reservation> chosen;
};

void run_search(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto& state = *static_cast<Search*>(data);
    const FreeNameSearch& search = state.search;
    // Failure leaves the choice empty, and that alone tells the caller; the task's own result is
    // TRUE either way. The mode applies to newly made folders, not to one already there.
    if (g_mkdir_with_parents(search.folder.c_str(), 0700) == 0) {
        state.chosen = search.names->reserve(
            search.wanted, [&search](const std::string& name) { return search.taken(search.folder, name); });
    }
    g_task_return_boolean(task, TRUE);
}

void on_searched(GObject*, GAsyncResult* result, gpointer) {
    auto& state = *static_cast<Search*>(g_task_get_task_data(G_TASK(result)));
    // Moved out so that the callback's captures end here, not with the task,
    // whose last reference may be dropped on the worker.
    auto found = std::move(state.found);
    found(std::move(state.chosen));
}

}  // namespace

bool name_taken_in_folder(const std::string& folder, const std::string& name) {
    const GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    GStatBuf seen;
    return g_lstat(path.get(), &seen) == 0;
}

void search_free_name(FreeNameSearch search, FreeNameFound found) {
    GTask* task = g_task_new(nullptr, nullptr, &on_searched, nullptr);
    g_task_set_task_data(task, new Search{std::move(search), std::move(found), std::nullopt},
                         [](gpointer state) { delete static_cast<Search*>(state); });
    g_task_run_in_thread(task, &run_search);
    // The running task keeps its own reference until it has reported back, so ours can go now.
    g_object_unref(task);
}

}  // namespace vanto::shell::gtk
