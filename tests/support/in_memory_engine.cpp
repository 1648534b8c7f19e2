/*
 * Plays a web engine from plain containers: what the session asks for is recorded, and the test
 * decides when time passes, prompts are answered and downloads end. Tasks and answers wait here as
 * callbacks until then.
 */
#include "support/in_memory_engine.h"

#include <algorithm>
#include <utility>

namespace vanto::shell {

void InMemoryEngine::load_impl(std::string_view url) {
    loads.emplace_back(url);
    current_ = url;
}

void InMemoryEngine::load_own_page_impl(std::string_view html, std::string_view url) {
    own_pages.push_back(OwnPageShown{std::string(url), std::string(html)});
    current_ = url;
}

LaterId InMemoryEngine::run_later_impl(std::chrono::milliseconds delay, std::function<void()> task) {
    const LaterId id = next_task_++;
    tasks_.emplace(id, Task{now_ + delay, std::move(task)});
    return id;
}

// Looks for the earliest task afresh each turn, because a task may add or cancel others. With a
// step of 100, a task due at 30 that asks for 50 more sees its follow-up run at 80 in the same
// call. Equal due times run in order of id.
void InMemoryEngine::advance(std::chrono::milliseconds step) {
    const auto until = now_ + step;
    for (;;) {
        auto next = tasks_.end();
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if (it->second.due <= until && (next == tasks_.end() || it->second.due < next->second.due)) next = it;
        }
        if (next == tasks_.end()) break;
        now_ = std::max(now_, next->second.due);
        // Taken out of the map first, so the task can change the map while it runs.
        auto run = std::move(next->second.run);
        tasks_.erase(next);
        run();
    }
    now_ = until;
}

void InMemoryEngine::show_prompt_impl(Prompt prompt, std::function<void(bool accepted)> answered) {
    prompts.push_back(std::move(prompt));
    answers_.push_back(std::move(answered));
}

void InMemoryEngine::answer_prompt(bool accepted) {
    if (answers_.empty()) return;
    auto answered = std::move(answers_.front());
    answers_.erase(answers_.begin());
    answered(accepted);
}

void InMemoryEngine::save_download_impl(DownloadId id, std::string_view name) {
    auto reservation = names_.reserve(std::string(name), [this](const std::string& taken) {
        return folder.count(taken) != 0;
    });
    if (!reservation) {
        failed_to_name.push_back(id);
        return;
    }
    // Read before the reservation is moved away on the next line.
    saved[id] = reservation->name();
    reservations_.insert_or_assign(id, std::move(*reservation));
}

void InMemoryEngine::finish_download(DownloadId id, bool saved_file) {
    const auto found = reservations_.find(id);
    if (found == reservations_.end()) return;
    // The file enters the folder before the reservation goes, so the name stays taken throughout.
    if (saved_file) folder.insert(found->second.name());
    reservations_.erase(found);
}

}  // namespace vanto::shell
