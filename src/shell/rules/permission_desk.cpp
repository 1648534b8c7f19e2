/*
 * Settles permission requests from pages, at once where a rule or an earlier answer decides, else
 * through a prompt shown one at a time. submit either returns the decision or queues the request
 * under its ticket. prompt_to_show opens a prompt for the front of the queue, which stays there
 * until answer, withdraw or deny_all removes it. answer records the user's choice and settles the
 * waiting requests it also covers. Allows for the service's own origin are handed to a callback to
 * be kept; blocks and other origins' allows last as long as the desk.
 */
#include "shell/rules/permission_desk.h"

#include "shell/rules/requester_name.h"

#include <array>

namespace vanto::shell {

namespace {

constexpr std::string_view kKeptPrefix = "permission.allow.";

// An origin as the engines serialise it: a scheme, "://" and a host, no spaces.
bool is_origin_text(std::string_view text) {
    const std::size_t separator = text.find("://");
    return separator != std::string_view::npos && separator > 0 && separator + 3 < text.size() &&
           text.find(' ') == std::string_view::npos;
}

// Answers are remembered under these kinds only. A question that includes several of them is
// remembered as several single answers.
constexpr std::array<CapabilityKind, 3> kStoredKinds{CapabilityKind::camera, CapabilityKind::microphone,
                                                     CapabilityKind::geolocation};

std::string_view wish(CapabilityKind kind) noexcept {
    switch (kind) {
    case CapabilityKind::camera: return "use your camera";
    case CapabilityKind::microphone: return "use your microphone";
    case CapabilityKind::camera_and_microphone: return "use your camera and microphone";
    case CapabilityKind::display_capture: return "share your screen";
    case CapabilityKind::geolocation: return "know your location";
    case CapabilityKind::clipboard_read: return "read your clipboard";
    case CapabilityKind::notifications: return "show notifications";
    case CapabilityKind::pointer_lock: return "lock your pointer";
    case CapabilityKind::fullscreen: return "fill your screen";
    case CapabilityKind::device_info: return "see your devices' names";
    case CapabilityKind::other: break;
    }
    // Stands outside the switch so that `other`, and any value without a case, still gets a
    // wording.
    return "use a device";
}

// The single kinds an answer to `kind` is remembered under.
std::vector<CapabilityKind> remembered_kinds(CapabilityKind kind) {
    std::vector<CapabilityKind> kinds;
    for (const CapabilityKind single : kStoredKinds) {
        if (includes_kind(kind, single)) kinds.push_back(single);
    }
    return kinds;
}

}  // namespace

std::string permission_prompt_text(std::string_view product_name, std::string_view service_origin,
                                   const PermissionQuestion& question) {
    std::string text;
    // The service itself is called by the product's name; a request from any other origin names
    // that requester.
    if (question.origin != service_origin) {
        text += requester_name(question.origin, product_name);
        text += ',';
    } else {
        text += product_name;
    }
    text += " wants to ";
    text += wish(question.kind);
    text += '.';
    return text;
}

std::set<KeptAnswer> kept_answers_from(const StateEntries& entries) {
    std::set<KeptAnswer> kept;
    // The entries are sorted by name, so those with the prefix lie side by side: start at the
    // first and stop at the first name without it.
    for (auto entry = entries.lower_bound(kKeptPrefix); entry != entries.end(); ++entry) {
        const std::string_view name = entry->first;
        if (!name.starts_with(kKeptPrefix)) break;
        const auto kind = kind_from_stored_name(name.substr(kKeptPrefix.size()));
        // An entry with an unknown kind or a malformed origin is skipped, and the others still
        // load.
        if (kind && is_origin_text(entry->second)) kept.emplace(entry->second, *kind);
    }
    return kept;
}

void store_kept_answers(StateEntries& entries, const std::set<KeptAnswer>& kept) {
    // Old entries go first, so a kind no longer in `kept` does not linger. erase returns the next
    // entry, as the erased iterator may not be advanced.
    for (auto entry = entries.lower_bound(kKeptPrefix); entry != entries.end();) {
        if (!std::string_view(entry->first).starts_with(kKeptPrefix)) break;
        entry = entries.erase(entry);
    }
    for (const auto& [origin, kind] : kept) {
        const auto name = stored_kind_name(kind);
        // The name holds only the kind and the value holds the origin, so there is room for one
        // origin per kind; a second would overwrite the first. The desk passes on answers for the
        // service's origin alone, which fits.
        if (name) entries[std::string(kKeptPrefix) + std::string(*name)] = origin;
    }
}

PermissionDesk::PermissionDesk(std::string product_name, std::string service_origin, const std::set<KeptAnswer>& kept,
                               KeptChanged on_kept_changed)
    : product_name_(std::move(product_name)),
      service_origin_(std::move(service_origin)),
      on_kept_changed_(std::move(on_kept_changed)) {
    // Answers kept for another service's origin (a build for another service) do not carry over.
    for (const KeptAnswer& entry : kept) {
        // Compares with the member, because the parameter of nearly the same name has been moved
        // from.
        if (entry.first == service_origin_) kept_.insert(entry);
    }
}

// Either capture kind is enough, whether its allow is kept or holds for this run only.
bool PermissionDesk::holds_capture_grant(const std::string& origin) const {
    for (const CapabilityKind kind : {CapabilityKind::camera, CapabilityKind::microphone}) {
        if (kept_.contains({origin, kind}) || run_allowed_.contains({origin, kind})) return true;
    }
    return false;
}

// Three outcomes: false if any kind in the question is blocked, true if every one is allowed,
// nothing if the user still has to be asked. With camera allowed and microphone unanswered, a
// question for both gives nothing.
std::optional<bool> PermissionDesk::remembered(const PermissionQuestion& question) const {
    const auto kinds = remembered_kinds(question.kind);
    // Without this, a kind that is not remembered would pass the loop untouched and count as
    // allowed.
    if (kinds.empty()) return std::nullopt;
    bool all_allowed = true;
    for (const CapabilityKind kind : kinds) {
        const KeptAnswer key{question.origin, kind};
        // Blocks are looked at before allows, so a block outweighs an allow kept earlier. The loop
        // goes on after a missing allow, since a later kind may be blocked.
        if (run_blocked_.contains(key)) return false;
        if (!kept_.contains(key) && !run_allowed_.contains(key)) all_allowed = false;
    }
    if (all_allowed) return true;
    return std::nullopt;
}

void PermissionDesk::remember(const PermissionQuestion& question, PromptAnswer answer) {
    // Applies to blocks as well: for a kind whose allow ends with the question, neither answer is
    // remembered.
    if (!allow_outlives_question(question.kind)) return;
    bool kept_changed = false;
    for (const CapabilityKind kind : remembered_kinds(question.kind)) {
        KeptAnswer key{question.origin, kind};
        if (answer == PromptAnswer::block) {
            run_blocked_.insert(std::move(key));
        } else if (question.origin == service_origin_) {
            // `second` is true only for a new entry, so repeating a known answer does not trigger
            // the callback.
            kept_changed |= kept_.insert(std::move(key)).second;
        } else {
            run_allowed_.insert(std::move(key));
        }
    }
    // Called once after the loop with the full set, so a question covering two kinds is reported
    // in one go.
    if (kept_changed && on_kept_changed_) on_kept_changed_(kept_);
}

// A value is the final decision and the ticket is not used. Nothing means the request is queued,
// and its ticket comes back from answer or deny_all unless it is withdrawn first.
std::optional<bool> PermissionDesk::submit(Ticket ticket, PermissionQuestion question) {
    const PermissionRule rule = decide_permission(question.kind, question.requester, question.user_activation);
    if (question.requester_uncertain) {
        // What the named document would be granted may be another's to ask for; only the user can say.
        if (rule == PermissionRule::deny || rule == PermissionRule::follow_capture_grant) return false;
        // Only a remembered block counts here; a remembered allow still leads to a prompt.
        // Comparing with false matters, as `!remembered(question)` would be true when there is no
        // answer at all.
        if (remembered(question) == false) return false;
        waiting_.push_back(Waiting{ticket, std::move(question)});
        return std::nullopt;
    }
    switch (rule) {
    case PermissionRule::allow: return true;
    case PermissionRule::deny: return false;
    case PermissionRule::follow_capture_grant: return holds_capture_grant(question.origin);
    case PermissionRule::ask: break;
    }
    // Tests whether there is an answer, not what it is: a remembered block is returned from here
    // too.
    if (const auto known = remembered(question)) return known;
    waiting_.push_back(Waiting{ticket, std::move(question)});
    return std::nullopt;
}

// At most one prompt is open. Call this again after answer or withdraw to bring up the next
// request in the queue.
std::optional<std::string> PermissionDesk::prompt_to_show() {
    if (prompt_open_ || waiting_.empty()) return std::nullopt;
    prompt_open_ = true;
    return permission_prompt_text(product_name_, service_origin_, waiting_.front().question);
}

std::vector<PermissionDesk::Settled> PermissionDesk::answer(PromptAnswer answer) {
    std::vector<Settled> settled;
    // An answer that arrives when no prompt is open, say after its request was withdrawn, changes
    // nothing.
    if (!prompt_open_ || waiting_.empty()) return settled;
    prompt_open_ = false;
    Waiting prompted = std::move(waiting_.front());
    waiting_.pop_front();
    // Must come before the loop below, which finds the new answer through remembered.
    remember(prompted.question, answer);
    settled.push_back(Settled{prompted.ticket, answer == PromptAnswer::allow});
    // Requests that waited for the same question need not ask it again.
    std::deque<Waiting> still_waiting;
    for (Waiting& waiting : waiting_) {
        const auto known = remembered(waiting.question);
        // The same rule as in submit: a block settles an uncertain request, an allow does not.
        // What stays unsettled keeps its order in the queue.
        if (known && (!*known || !waiting.question.requester_uncertain)) {
            settled.push_back(Settled{waiting.ticket, *known});
        } else {
            still_waiting.push_back(std::move(waiting));
        }
    }
    waiting_ = std::move(still_waiting);
    return settled;
}

std::optional<PermissionDesk::Ticket> PermissionDesk::prompted() const {
    if (!prompt_open_ || waiting_.empty()) return std::nullopt;
    return waiting_.front().ticket;
}

// Returns whether the request was the one being prompted, so the caller knows that the prompt on
// screen has lost its question. The ticket gets no Settled entry.
bool PermissionDesk::withdraw(Ticket ticket) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->ticket != ticket) continue;
        // Worked out before the erase, which invalidates the iterator.
        const bool was_prompted = prompt_open_ && it == waiting_.begin();
        waiting_.erase(it);
        if (was_prompted) prompt_open_ = false;
        return was_prompted;
    }
    return false;
}

// Refuses the prompted request and all that wait, in queue order. None of it is remembered as a
// block, so the same questions can be asked again later.
std::vector<PermissionDesk::Settled> PermissionDesk::deny_all() {
    std::vector<Settled> settled;
    for (const Waiting& waiting : waiting_) settled.push_back(Settled{waiting.ticket, false});
    waiting_.clear();
    prompt_open_ = false;
    return settled;
}

}  // namespace vanto::shell
