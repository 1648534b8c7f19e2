#pragma once

// A web engine that lives in memory, under a page session: it records every
// verb the session uses, keeps a clock and the tasks waiting on it, and a
// downloads folder of names, so that a test plays the engine's events and
// sees what the session made of them.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/session/download_names.h"
#include "shell/session/engine.h"

namespace vanto::shell {

struct OwnPageShown {
    std::string url;
    std::string html;
};

class InMemoryEngine final : public Engine {
public:
    // `names` is shared by the engines of one downloads folder, as a real engine's are.
    explicit InMemoryEngine(DownloadNames& names) : names_(names) {}

    // The engine showing `url` at the top (the session hears of it only through `committed`).
    void show(std::string url) { current_ = std::move(url); }
    // Moves the clock on by `step`, running every task that falls due on the
    // way, in the order they fall due.
    void advance(std::chrono::milliseconds step);
    // The download `id` ended: its name is let go of and, when it was saved,
    // its file is in the folder.
    void finish_download(DownloadId id, bool saved);
    // Answers the oldest prompt still open.
    void answer_prompt(bool accepted);

    std::set<std::string> folder;  // the names in the downloads folder
    std::vector<std::string> loads;
    std::vector<OwnPageShown> own_pages;
    std::vector<bool> reloads;  // whether each bypassed the cache
    std::vector<std::string> evaluated;
    std::vector<PageScript> scripts;
    std::vector<Prompt> prompts;
    std::map<DownloadId, std::string> saved;  // the name each download is being saved under
    std::vector<DownloadId> failed_to_name;   // no free name, or no folder
    std::vector<DownloadId> cancelled;
    std::size_t waiting_tasks() const noexcept { return tasks_.size(); }

private:
    void load_impl(std::string_view url) override;
    void load_own_page_impl(std::string_view html, std::string_view url) override;
    void reload_impl(bool bypass_cache) override { reloads.push_back(bypass_cache); }
    std::string current_url_impl() const override { return current_; }
    void evaluate_impl(std::string_view script) override { evaluated.emplace_back(script); }
    void add_page_script_impl(const PageScript& script) override { scripts.push_back(script); }
    LaterId run_later_impl(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel_later_impl(LaterId id) override { tasks_.erase(id); }
    std::chrono::milliseconds now_impl() const override { return now_; }
    void show_prompt_impl(Prompt prompt, std::function<void(bool accepted)> answered) override;
    void save_download_impl(DownloadId id, std::string_view name) override;
    void cancel_download_impl(DownloadId id) override { cancelled.push_back(id); }
    double zoom_impl() const override { return zoom_; }
    void set_zoom_impl(double level) override { zoom_ = level; }

    struct Task {
        std::chrono::milliseconds due;
        std::function<void()> run;
    };

    DownloadNames& names_;
    std::string current_;
    std::chrono::milliseconds now_{1'000'000};
    LaterId next_task_ = 1;
    std::map<LaterId, Task> tasks_;
    std::vector<std::function<void(bool)>> answers_;
    std::map<DownloadId, DownloadNames::Reservation> reservations_;
    double zoom_ = 1.0;
};

}  // namespace vanto::shell
