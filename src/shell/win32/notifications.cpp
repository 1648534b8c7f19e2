#include "shell/win32/notifications.h"

#include <objbase.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/commands/shown_notifications.h"
#include "shell/rules/toast_document.h"
#include "shell/win32/toast_winrt.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

namespace {

constexpr const wchar_t* kManagerClass = L"Windows.UI.Notifications.ToastNotificationManager";
constexpr const wchar_t* kToastClass = L"Windows.UI.Notifications.ToastNotification";
constexpr const wchar_t* kXmlDocumentClass = L"Windows.Data.Xml.Dom.XmlDocument";
// Begins the launch argument of every toast the shell shows, whichever run showed it.
constexpr std::string_view kLaunchScheme = "vanto-toast:";

using ActivatedHandler =
    ABI::Windows::Foundation::ITypedEventHandler<winrt_toasts::ToastNotification*, IInspectable*>;
using DismissedHandler = ABI::Windows::Foundation::ITypedEventHandler<winrt_toasts::ToastNotification*,
                                                                      winrt_toasts::ToastDismissedEventArgs*>;
using FailedHandler = ABI::Windows::Foundation::ITypedEventHandler<winrt_toasts::ToastNotification*,
                                                                   winrt_toasts::ToastFailedEventArgs*>;

}  // namespace

ActivationFactorySource system_activation_factories() {
    return [](const wchar_t* class_name, REFIID iid, void** factory) -> HRESULT {
        const WinRtFunctions& winrt = winrt_functions();
        if (!winrt.complete()) return HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED);
        auto name = HString::make(class_name);
        if (!name) return E_OUTOFMEMORY;
        return winrt.get_activation_factory(name->get(), iid, factory);
    };
}

struct ToastService::State : std::enable_shared_from_this<ToastService::State> {
    struct Shown {
        Notification notification;
        ComPtr<winrt_toasts::IToastNotification> toast;  // kept so that its events keep coming
        std::function<void()> on_click;                   // a notice's: its click goes here, not to a page
    };

    std::wstring application_id;
    ActivationListener listener;
    ActivationFactorySource factories;
    // Begins the launch argument of every toast this service shows; the key
    // follows. It names this run of the program: a key of an earlier run's
    // toast may be one this run uses for another notification.
    std::string launch_prefix;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;  // run on the service's thread, in order
    bool stopping = false;
    std::map<std::uint64_t, Shown> shown;  // by key, so the oldest comes first
    std::thread thread;
    std::atomic<DWORD> thread_id{0};

    // The service's thread only.
    std::uint64_t next_key = 0;
    ComPtr<winrt_toasts::IToastNotifier> notifier;
    ComPtr<IActivationFactory> documents;
    ComPtr<winrt_toasts::IToastNotificationFactory> toasts;

    void run();
    void post(std::function<void()> task);
    Result<void> prepare();
    // `remembered`: a click on it is reported, to `on_click` when there is one.
    Result<void> show(const Notification& notification, bool remembered = true, std::function<void()> on_click = {});
    Result<ComPtr<winrt_toasts::IToastNotification>> make_toast(const Notification& notification,
                                                                std::string_view launch);

    // From the system's threads. Each looks up and forgets under the lock,
    // and releases what it forgot after.
    void activated(std::uint64_t key);
    // A click in the notification centre, as the activator reports it.
    void launched(const std::wstring& launch);
    void dismissed(std::uint64_t key, winrt_toasts::ToastDismissalReason reason);
    void failed(std::uint64_t key);
};

namespace {

// Each toast gets its own three handlers, which know it by its key. They hold
// the service's state weakly: a toast may outlive the service. The system calls
// them on threads of its own, which they allow: they say so as agile objects.
class OnActivated final : public ComObject<ActivatedHandler, IAgileObject> {
public:
    OnActivated(std::weak_ptr<ToastService::State> state, std::uint64_t key) : state_(std::move(state)), key_(key) {}
    HRESULT STDMETHODCALLTYPE Invoke(winrt_toasts::IToastNotification*, IInspectable*) override;

private:
    std::weak_ptr<ToastService::State> state_;
    std::uint64_t key_;
};

class OnDismissed final : public ComObject<DismissedHandler, IAgileObject> {
public:
    OnDismissed(std::weak_ptr<ToastService::State> state, std::uint64_t key) : state_(std::move(state)), key_(key) {}
    HRESULT STDMETHODCALLTYPE Invoke(winrt_toasts::IToastNotification*,
                                     winrt_toasts::IToastDismissedEventArgs* args) override;

private:
    std::weak_ptr<ToastService::State> state_;
    std::uint64_t key_;
};

class OnFailed final : public ComObject<FailedHandler, IAgileObject> {
public:
    OnFailed(std::weak_ptr<ToastService::State> state, std::uint64_t key) : state_(std::move(state)), key_(key) {}
    HRESULT STDMETHODCALLTYPE Invoke(winrt_toasts::IToastNotification*, winrt_toasts::IToastFailedEventArgs*) override;

private:
    std::weak_ptr<ToastService::State> state_;
    std::uint64_t key_;
};

}  // namespace

HRESULT OnActivated::Invoke(winrt_toasts::IToastNotification*, IInspectable*) {
    if (auto state = state_.lock()) state->activated(key_);
    return S_OK;
}

HRESULT OnDismissed::Invoke(winrt_toasts::IToastNotification*, winrt_toasts::IToastDismissedEventArgs* args) {
    // Without a reason the toast is taken as gone.
    auto reason = winrt_toasts::ToastDismissalReason_UserCanceled;
    if (args != nullptr && FAILED(args->get_Reason(&reason))) reason = winrt_toasts::ToastDismissalReason_UserCanceled;
    if (auto state = state_.lock()) state->dismissed(key_, reason);
    return S_OK;
}

HRESULT OnFailed::Invoke(winrt_toasts::IToastNotification*, winrt_toasts::IToastFailedEventArgs*) {
    if (auto state = state_.lock()) state->failed(key_);
    return S_OK;
}

void ToastService::State::run() {
    // The multithreaded apartment: the toast classes are agile, and their
    // events arrive on the system's own threads whatever this thread is.
    const HRESULT initialized = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock hold(lock);
            wake.wait(hold, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty()) break;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();  // no lock held: a listener may take its own
    }
    std::map<std::uint64_t, Shown> forgotten;
    {
        std::lock_guard hold(lock);
        forgotten.swap(shown);
    }
    forgotten.clear();
    notifier.reset();
    documents.reset();
    toasts.reset();
    if (SUCCEEDED(initialized)) ::CoUninitialize();
}

void ToastService::State::post(std::function<void()> task) {
    {
        std::lock_guard hold(lock);
        if (stopping) return;
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
}

Result<void> ToastService::State::prepare() {
    if (notifier) return success();
    ComPtr<winrt_toasts::IToastNotificationManagerStatics> manager;
    HRESULT result = factories(kManagerClass, __uuidof(winrt_toasts::IToastNotificationManagerStatics),
                               manager.put_void());
    if (FAILED(result) || !manager)
        return hresult_error("toast notifications are not available: Windows cannot activate "
                             "Windows.UI.Notifications.ToastNotificationManager", result);
    auto id = HString::make(application_id);
    if (!id) return id.error();
    ComPtr<winrt_toasts::IToastNotifier> made;
    result = manager->CreateToastNotifierWithId(id->get(), made.put());
    if (FAILED(result) || !made) return hresult_error("toast notifications are not available: no toast notifier", result);
    result = factories(kXmlDocumentClass, __uuidof(IActivationFactory), documents.put_void());
    if (FAILED(result) || !documents)
        return hresult_error("toast notifications are not available: Windows cannot activate "
                             "Windows.Data.Xml.Dom.XmlDocument", result);
    result = factories(kToastClass, __uuidof(winrt_toasts::IToastNotificationFactory), toasts.put_void());
    if (FAILED(result) || !toasts)
        return hresult_error("toast notifications are not available: Windows cannot activate "
                             "Windows.UI.Notifications.ToastNotification", result);
    notifier = std::move(made);
    return success();
}

Result<ComPtr<winrt_toasts::IToastNotification>> ToastService::State::make_toast(const Notification& notification,
                                                                                std::string_view launch) {
    auto text = to_utf16(toast_document(notification.title, notification.body, launch));
    if (!text) return text.error();
    auto xml = HString::make(*text);
    if (!xml) return xml.error();

    ComPtr<IInspectable> instance;
    HRESULT result = documents->ActivateInstance(instance.put());
    if (FAILED(result) || !instance) return hresult_error("cannot make the toast's XML document", result);
    ComPtr<winrt_dom::IXmlDocumentIO> loader;
    result = instance.as(loader);
    if (FAILED(result)) return hresult_error("cannot make the toast's XML document", result);
    result = loader->LoadXml(xml->get());
    if (FAILED(result)) return hresult_error("Windows refused the toast's XML document", result);
    ComPtr<winrt_dom::IXmlDocument> document;
    result = instance.as(document);
    if (FAILED(result)) return hresult_error("cannot make the toast's XML document", result);

    ComPtr<winrt_toasts::IToastNotification> toast;
    result = toasts->CreateToastNotification(document.get(), toast.put());
    if (FAILED(result) || !toast) return hresult_error("cannot make the toast", result);
    return toast;
}

Result<void> ToastService::State::show(const Notification& notification, bool remembered,
                                       std::function<void()> on_click) {
    auto prepared = prepare();
    if (!prepared) return prepared;
    const std::uint64_t key = next_key++;
    // A notice's click reaches no page, so it carries no launch argument.
    auto made = make_toast(notification, remembered ? launch_prefix + std::to_string(key) : std::string());
    if (!made) return made.error();
    ComPtr<winrt_toasts::IToastNotification> toast = std::move(made).value();

    EventRegistrationToken token{};
    const std::weak_ptr<State> self = weak_from_this();
    const auto subscribe = [&](auto* handler, auto add) {
        auto owned = ComPtr<std::remove_pointer_t<decltype(handler)>>::adopt(handler);
        return (toast.get()->*add)(owned.get(), &token);
    };
    HRESULT result = subscribe(new OnActivated(self, key), &winrt_toasts::IToastNotification::add_Activated);
    if (SUCCEEDED(result))
        result = subscribe(new OnDismissed(self, key), &winrt_toasts::IToastNotification::add_Dismissed);
    if (SUCCEEDED(result)) result = subscribe(new OnFailed(self, key), &winrt_toasts::IToastNotification::add_Failed);
    if (FAILED(result)) return hresult_error("cannot follow the toast's events", result);

    // Remembered before it is shown: a click may come back before Show returns.
    std::optional<Shown> evicted;
    if (remembered) {
        std::lock_guard hold(lock);
        shown.emplace(key, Shown{notification, toast, std::move(on_click)});
        if (shown.size() > kMaxShownNotifications) {
            evicted = std::move(shown.begin()->second);
            shown.erase(shown.begin());
        }
    }
    evicted.reset();

    result = notifier->Show(toast.get());
    if (FAILED(result)) {
        std::optional<Shown> refused;
        {
            std::lock_guard hold(lock);
            if (auto found = shown.find(key); found != shown.end()) {
                refused = std::move(found->second);
                shown.erase(found);
            }
        }
        return hresult_error("Windows refused the toast", result);
    }
    return success();
}

void ToastService::State::activated(std::uint64_t key) {
    std::optional<Shown> clicked;
    {
        std::lock_guard hold(lock);
        auto found = shown.find(key);
        if (found == shown.end()) return;
        clicked = std::move(found->second);
        shown.erase(found);
    }
    if (clicked->on_click) {
        post(std::move(clicked->on_click));
        return;
    }
    ActivationReport report;
    report.action = "tap";
    report.data = clicked->notification;
    clicked.reset();
    post([this, report = std::move(report)] {
        if (listener) listener(report);
    });
}

void ToastService::State::launched(const std::wstring& launch) {
    auto text = to_utf8(launch);
    if (!text) return;
    if (text->starts_with(kLaunchScheme) && !text->starts_with(launch_prefix)) {
        // A toast of an earlier run: notifications stay in the centre for
        // days ("Respond to toast activations", Microsoft Learn). The click
        // brings the shell forward; the page that showed the toast is gone,
        // so no page hears of it.
        ActivationReport report;
        report.action = "tap";
        post([this, report = std::move(report)] {
            if (listener) listener(report);
        });
        return;
    }
    if (!text->starts_with(launch_prefix)) return;
    const std::string_view digits = std::string_view(*text).substr(launch_prefix.size());
    if (digits.empty() || digits.size() > 19) return;
    std::uint64_t key = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return;
        key = key * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    // The same road as a click on the toast while it is on the screen; the
    // first of the two to come reports it.
    activated(key);
}

void ToastService::State::dismissed(std::uint64_t key, winrt_toasts::ToastDismissalReason reason) {
    // A toast that timed out has moved to the notification centre, where it
    // can still be clicked: it stays remembered.
    if (reason == winrt_toasts::ToastDismissalReason_TimedOut) return;
    failed(key);
}

void ToastService::State::failed(std::uint64_t key) {
    std::optional<Shown> gone;
    {
        std::lock_guard hold(lock);
        auto found = shown.find(key);
        if (found == shown.end()) return;
        gone = std::move(found->second);
        shown.erase(found);
    }
}

ToastService::ToastService(std::shared_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<ToastService>> ToastService::start(std::wstring application_id, ActivationListener listener,
                                                          ActivationFactorySource factories) {
    auto state = std::make_shared<State>();
    state->application_id = std::move(application_id);
    state->listener = std::move(listener);
    state->factories = std::move(factories);
    // The performance counter tells runs of one process apart too (its tick is finer than a service's start).
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    state->launch_prefix = std::string(kLaunchScheme) + std::to_string(::GetCurrentProcessId()) + "." +
                           std::to_string(counter.QuadPart) + ":";
    std::unique_ptr<ToastService> service(new ToastService(state));
    std::promise<void> started;
    std::future<void> started_seen = started.get_future();
    try {
        state->thread = std::thread([raw = state.get(), started = std::move(started)]() mutable {
            raw->thread_id = ::GetCurrentThreadId();
            started.set_value();
            raw->run();
        });
    } catch (const std::system_error& error) {
        return make_error(std::string("cannot start the notification thread: ") + error.what());
    }
    started_seen.wait();
    return service;
}

ToastService::~ToastService() {
    {
        std::lock_guard hold(state_->lock);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (state_->thread.joinable()) state_->thread.join();
}

Result<void> ToastService::show(const Notification& notification) {
    if (::GetCurrentThreadId() == state_->thread_id) return make_error("show() called on the notification thread");
    std::promise<Result<void>> answer;
    std::future<Result<void>> answered = answer.get_future();
    {
        std::lock_guard hold(state_->lock);
        if (state_->stopping) return make_error("the notification service has stopped");
        state_->tasks.push_back([this, &notification, &answer] { answer.set_value(state_->show(notification)); });
    }
    state_->wake.notify_one();
    return answered.get();
}

std::function<void(const std::wstring& launch)> ToastService::launch_handler() const {
    return [weak = std::weak_ptr<State>(state_)](const std::wstring& launch) {
        if (auto state = weak.lock()) state->launched(launch);
    };
}

void ToastService::post_notice(std::string title, std::string body, std::function<void()> on_click) {
    {
        std::lock_guard hold(state_->lock);
        if (state_->stopping) return;
        state_->tasks.push_back([state = state_, notice = Notification{0, std::move(title), std::move(body)},
                                 on_click = std::move(on_click)]() mutable {
            const bool clickable = static_cast<bool>(on_click);
            (void)state->show(notice, clickable, std::move(on_click));
        });
    }
    state_->wake.notify_one();
}

}  // namespace vanto::shell::win32
