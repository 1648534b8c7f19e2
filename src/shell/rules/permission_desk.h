#pragma once

// Where the window shells bring the engines' permission requests: each is
// answered by the decision table, by an answer the user gave before, or by a
// prompt of the shell's own. One prompt is shown at a time; requests that need
// one wait in order, and an answer settles every waiting request it decides.
//
// "Allow" for the service's own origin is kept across restarts (in the
// shell's state file, under "permission." names); an Allow for another origin's frame lasts for the run, and so does
// every "Block", so that a mistaken block is undone by a restart.
// User-interface thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/rules/permission_policy.h"
#include "shell/rules/state_file.h"

namespace vanto::shell {

struct PermissionQuestion {
    CapabilityKind kind = CapabilityKind::other;
    Requester requester = Requester::other_frame;
    std::string origin;  // the requesting document's serialised origin
    bool user_activation = false;
    // Another document than the one named may have asked: the request is
    // asked about (naming this one) or refused, never granted on its own.
    bool requester_uncertain = false;
};

// Closing the prompt without choosing is a Block.
enum class PromptAnswer { allow, block };

inline constexpr std::string_view kPromptAllow = "Allow";
inline constexpr std::string_view kPromptBlock = "Block";

// "VANTO wants to use your microphone."; a document of another origin than the
// service's is named: "https://meet.example.com, inside VANTO, wants to use your microphone."
std::string permission_prompt_text(std::string_view product_name, std::string_view service_origin,
                                   const PermissionQuestion& question);

// The kept answers in the state file: "permission.allow.<kind>=<origin>", one
// entry each. Entries that are not such an entry are skipped, so a damaged
// one loses no more than itself.
using KeptAnswer = std::pair<std::string, CapabilityKind>;
std::set<KeptAnswer> kept_answers_from(const StateEntries& entries);
// Replaces the kept answers' entries in `entries`; all others stay.
void store_kept_answers(StateEntries& entries, const std::set<KeptAnswer>& kept);

class PermissionDesk {
public:
    using Ticket = std::uint64_t;
    struct Settled {
        Ticket ticket;
        bool allowed;
        friend bool operator==(const Settled&, const Settled&) = default;
    };

    // `on_kept_changed` receives the kept answers whenever one is added.
    using KeptChanged = std::function<void(const std::set<KeptAnswer>& kept)>;
    PermissionDesk(std::string product_name, std::string service_origin, const std::set<KeptAnswer>& kept,
                   KeptChanged on_kept_changed);

    // The answer at once, or nothing when the request waits for the user
    // (then `prompt_to_show` has its question).
    std::optional<bool> submit(Ticket ticket, PermissionQuestion question);

    // The text of the prompt to open now: the first waiting request's, when no
    // prompt is open. From then on that prompt counts as open.
    std::optional<std::string> prompt_to_show();

    // The user's answer to the open prompt: the requests it settles, the
    // prompted one first. Nothing when no prompt is open.
    std::vector<Settled> answer(PromptAnswer answer);

    // A request the engine withdrew (its document went away): forgotten. When
    // it was the prompted one the prompt counts as closed with no answer; the
    // shell closes it.
    bool withdraw(Ticket ticket);

    // The window is going: every waiting request is denied.
    std::vector<Settled> deny_all();

    bool prompt_open() const noexcept { return prompt_open_; }
    // The request the open prompt asks about.
    std::optional<Ticket> prompted() const;
    const std::set<KeptAnswer>& kept_answers() const noexcept { return kept_; }

private:
    struct Waiting {
        Ticket ticket;
        PermissionQuestion question;
    };
    // allow or deny from the answers held so far; nothing when the user must be asked.
    std::optional<bool> remembered(const PermissionQuestion& question) const;
    bool holds_capture_grant(const std::string& origin) const;
    void remember(const PermissionQuestion& question, PromptAnswer answer);

    const std::string product_name_;
    const std::string service_origin_;
    KeptChanged on_kept_changed_;
    std::set<KeptAnswer> kept_;         // Allow, across restarts
    std::set<KeptAnswer> run_allowed_;  // Allow for another origin's frame, this run
    std::set<KeptAnswer> run_blocked_;  // Block, this run
    std::deque<Waiting> waiting_;       // the front one is prompted when prompt_open_
    bool prompt_open_ = false;
};

}  // namespace vanto::shell
