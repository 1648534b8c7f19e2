#pragma once

// The one web engine under a window's page session: the few things the
// session asks of it, as public verbs over protected hooks that each window
// shell implements once. The verbs are not virtual, so that what every
// engine must do around a hook is written here once and no adapter can skip
// it. Every verb is called on the user-interface thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/session/engine_events.h"

namespace vanto::shell {

// The script world a page script runs in: the documents' own, or one of the
// shell's that no page can reach.
enum class ScriptWorld { page, shell };
enum class ScriptFrames { top_level, every_frame };

struct PageScript {
    std::string source;
    ScriptWorld world = ScriptWorld::page;
    ScriptFrames frames = ScriptFrames::top_level;
};

// A question the shell puts to the user on the window (a permission, a page
// that stopped answering). Closing it without a choice refuses.
struct Prompt {
    std::string text;
    std::string accept_label;
    std::string refuse_label;
};

using LaterId = std::uint64_t;

class Engine {
public:
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Navigates the top-level document to `url`.
    void load(std::string_view url) { load_impl(url); }
    // Shows `html`, the shell's own page, in place of the top-level document
    // at `url`, under that URL and with its origin, through the engine's means
    // for error pages: no frame can navigate to it.
    void load_own_page(std::string_view html, std::string_view url) { load_own_page_impl(html, url); }
    void reload(bool bypass_cache) { reload_impl(bypass_cache); }
    // The URL of the top-level document now ("" before the first one).
    std::string current_url() const { return current_url_impl(); }
    // Runs `script` in the top-level document; its result is not reported.
    void evaluate(std::string_view script) { evaluate_impl(script); }
    // Adds a script that runs as each document starts, before the page's own.
    void add_page_script(const PageScript& script) { add_page_script_impl(script); }

    // Runs `task` on the user-interface thread after `delay`; never once the
    // engine is gone or the task was cancelled.
    LaterId run_later(std::chrono::milliseconds delay, std::function<void()> task) {
        return run_later_impl(delay, std::move(task));
    }
    void cancel_later(LaterId id) { cancel_later_impl(id); }
    // The steady clock the session's rules measure by.
    std::chrono::milliseconds now() const { return now_impl(); }

    // Asks the user `prompt`; `answered` gets whether they accepted, once.
    void show_prompt(Prompt prompt, std::function<void(bool accepted)> answered) {
        show_prompt_impl(std::move(prompt), std::move(answered));
    }

    // Saves the download in the downloads folder under `name` (a safe name)
    // or, when a file of that name is there or another download holds it,
    // under the first free "name (n)" (see download_names.h).
    void save_download(DownloadId id, std::string_view name) { save_download_impl(id, name); }
    void cancel_download(DownloadId id) { cancel_download_impl(id); }

    double zoom() const { return zoom_impl(); }
    void set_zoom(double level) { set_zoom_impl(level); }

protected:
    Engine() = default;
    // Never owned through this interface.
    ~Engine() = default;

    virtual void load_impl(std::string_view url) = 0;
    virtual void load_own_page_impl(std::string_view html, std::string_view url) = 0;
    virtual void reload_impl(bool bypass_cache) = 0;
    virtual std::string current_url_impl() const = 0;
    virtual void evaluate_impl(std::string_view script) = 0;
    virtual void add_page_script_impl(const PageScript& script) = 0;
    virtual LaterId run_later_impl(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual void cancel_later_impl(LaterId id) = 0;
    virtual std::chrono::milliseconds now_impl() const = 0;
    virtual void show_prompt_impl(Prompt prompt, std::function<void(bool accepted)> answered) = 0;
    virtual void save_download_impl(DownloadId id, std::string_view name) = 0;
    virtual void cancel_download_impl(DownloadId id) = 0;
    virtual double zoom_impl() const = 0;
    virtual void set_zoom_impl(double level) = 0;
};

}  // namespace vanto::shell
