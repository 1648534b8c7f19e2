/*
 * Plays the Windows notification classes inside the test process, so that a test can see which
 * toasts were shown and raise their events. The source returned by factories() makes a factory for
 * each class name. Document text loaded through one factory travels inside a Toast made by
 * another, and Show files that toast in a Record. The test object, the source, the managers and
 * the notifiers share that Record, so whichever lives longest keeps it alive. Handlers have to be
 * subscribed before play() is called, because it invokes the ones it finds on the toast.
 */
#include "toast_stand_in.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "shell/win32/toast_winrt.h"

namespace vanto::test {

using shell::win32::ComObject;
using shell::win32::ComPtr;
using shell::win32::InspectableObject;
namespace dom = shell::win32::winrt_dom;
namespace toasts = shell::win32::winrt_toasts;

using ActivatedHandler = ABI::Windows::Foundation::ITypedEventHandler<toasts::ToastNotification*, IInspectable*>;
using DismissedHandler =
    ABI::Windows::Foundation::ITypedEventHandler<toasts::ToastNotification*, toasts::ToastDismissedEventArgs*>;
using FailedHandler =
    ABI::Windows::Foundation::ITypedEventHandler<toasts::ToastNotification*, toasts::ToastFailedEventArgs*>;

namespace {

class XmlDocument final : public InspectableObject<dom::IXmlDocument, dom::IXmlDocumentIO> {
public:
    // Keeps a copy, so the text does not depend on the caller's HSTRING. Nothing is parsed:
    // malformed XML also gets S_OK and comes back unchanged from shown_xml().
    HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) override {
        text = std::wstring(shell::win32::hstring_view(xml));
        return S_OK;
    }
    std::wstring text;
};

class XmlDocumentFactory final : public InspectableObject<IActivationFactory> {
public:
    // The cast names one interface because IXmlDocument and IXmlDocumentIO each derive from
    // IInspectable, which would leave a direct conversion ambiguous. The new object's first
    // reference passes to the caller.
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
        *instance = static_cast<dom::IXmlDocument*>(new XmlDocument);
        return S_OK;
    }
};

class Toast final : public InspectableObject<toasts::IToastNotification> {
public:
    explicit Toast(ComPtr<dom::IXmlDocument> content) : content_(std::move(content)) {}

    // The added reference belongs to the caller, who must release it.
    HRESULT STDMETHODCALLTYPE get_Content(dom::IXmlDocument** value) override {
        content_->AddRef();
        *value = content_.get();
        return S_OK;
    }
    // Expiration is not modelled: setting or reading it fails, and the toast keeps no trace of the
    // attempt.
    HRESULT STDMETHODCALLTYPE put_ExpirationTime(
        ABI::Windows::Foundation::IReference<ABI::Windows::Foundation::DateTime>*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ExpirationTime(
        ABI::Windows::Foundation::IReference<ABI::Windows::Foundation::DateTime>**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_Dismissed(DismissedHandler* handler, EventRegistrationToken* token) override {
        return subscribe(dismissed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken) override { return unsubscribe(dismissed); }
    HRESULT STDMETHODCALLTYPE add_Activated(ActivatedHandler* handler, EventRegistrationToken* token) override {
        return subscribe(activated, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken) override { return unsubscribe(activated); }
    HRESULT STDMETHODCALLTYPE add_Failed(FailedHandler* handler, EventRegistrationToken* token) override {
        return subscribe(failed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken) override { return unsubscribe(failed); }

    // The downcast holds only for documents made by XmlDocumentFactory. No lock is needed for
    // content_, which is set in the constructor and not reassigned.
    std::wstring xml() const {
        ComPtr<dom::IXmlDocument> held = content_;
        return static_cast<XmlDocument*>(held.get())->text;
    }

    // Guards the three handler slots, which may be set on one thread while play() reads them on
    // another.
    std::mutex lock;
    ComPtr<ActivatedHandler> activated;
    ComPtr<DismissedHandler> dismissed;
    ComPtr<FailedHandler> failed;

private:
    // Each event has a single slot, so a second subscription replaces the first. A null handler or
    // token gives E_POINTER and leaves the slot as it was.
    template <typename Handler>
    HRESULT subscribe(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
        std::lock_guard hold(lock);
        if (handler == nullptr || token == nullptr) return E_POINTER;
        // adopt() takes over a reference without adding one, so the slot's own is added first;
        // otherwise the caller's release could free the handler while it is still stored here.
        handler->AddRef();
        slot = ComPtr<Handler>::adopt(handler);
        // The value is the same for every subscription. That is enough because the remove methods
        // ignore the token and empty their event's slot.
        token->value = 1;
        return S_OK;
    }
    template <typename Handler>
    HRESULT unsubscribe(ComPtr<Handler>& slot) {
        std::lock_guard hold(lock);
        slot.reset();
        return S_OK;
    }

    ComPtr<dom::IXmlDocument> content_;
};

class DismissedArgs final : public InspectableObject<toasts::IToastDismissedEventArgs> {
public:
    explicit DismissedArgs(toasts::ToastDismissalReason reason) : reason_(reason) {}
    HRESULT STDMETHODCALLTYPE get_Reason(toasts::ToastDismissalReason* value) override {
        *value = reason_;
        return S_OK;
    }

private:
    toasts::ToastDismissalReason reason_;
};

class FailedArgs final : public InspectableObject<toasts::IToastFailedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) override {
        *value = E_FAIL;
        return S_OK;
    }
};

}  // namespace

// Defined between the two unnamed namespaces because it stores the Toast above and is used by the
// notifier and manager below.
struct StandInToasts::Record {
    // Guards the other fields. It is not held together with a toast's own lock, so the two have no
    // order to respect.
    mutable std::mutex lock;
    std::wstring notifier_id;
    // Read at each Show, so a change also reaches notifiers that already exist.
    HRESULT show_result = S_OK;
    // Only grows, in the order of the successful shows, so an index stays valid for the life of
    // the record.
    std::vector<ComPtr<Toast>> shown;
};

namespace {

class Notifier final : public InspectableObject<toasts::IToastNotifier> {
public:
    explicit Notifier(std::shared_ptr<StandInToasts::Record> record) : record_(std::move(record)) {}
    // A refused toast is not recorded and leaves shown_count() unchanged. The downcast requires a
    // notification made by ToastFactory.
    HRESULT STDMETHODCALLTYPE Show(toasts::IToastNotification* notification) override {
        std::lock_guard hold(record_->lock);
        // Only failure codes refuse: with E_FAIL the toast is turned away, while with S_FALSE it
        // is recorded and S_OK returned.
        if (FAILED(record_->show_result)) return record_->show_result;
        notification->AddRef();
        record_->shown.push_back(ComPtr<Toast>::adopt(static_cast<Toast*>(notification)));
        return S_OK;
    }

private:
    std::shared_ptr<StandInToasts::Record> record_;
};

class Manager final : public InspectableObject<toasts::IToastNotificationManagerStatics> {
public:
    explicit Manager(std::shared_ptr<StandInToasts::Record> record) : record_(std::move(record)) {}
    // Without an ID there is nothing to record, so only the variant below yields a notifier.
    HRESULT STDMETHODCALLTYPE CreateToastNotifier(toasts::IToastNotifier**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING id, toasts::IToastNotifier** notifier) override {
        {
            std::lock_guard hold(record_->lock);
            // The latest request wins: asking for "a" and then "b" leaves "b".
            record_->notifier_id = std::wstring(shell::win32::hstring_view(id));
        }
        *notifier = new Notifier(record_);
        return S_OK;
    }

private:
    std::shared_ptr<StandInToasts::Record> record_;
};

class ToastFactory final : public InspectableObject<toasts::IToastNotificationFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateToastNotification(dom::IXmlDocument* content,
                                                      toasts::IToastNotification** value) override {
        if (content == nullptr) return E_POINTER;
        content->AddRef();
        *value = new Toast(ComPtr<dom::IXmlDocument>::adopt(content));
        return S_OK;
    }
};

}  // namespace

StandInToasts::StandInToasts() : record_(std::make_shared<Record>()) {}
StandInToasts::~StandInToasts() = default;

shell::win32::ActivationFactorySource StandInToasts::factories() {
    // Captures the shared record rather than this object, so the source still works after the
    // StandInToasts is gone.
    return [record = record_](const wchar_t* class_name, REFIID iid, void** factory) -> HRESULT {
        *factory = nullptr;
        const std::wstring_view name(class_name);
        IInspectable* made = nullptr;
        if (name == L"Windows.UI.Notifications.ToastNotificationManager") {
            made = new Manager(record);
        } else if (name == L"Windows.UI.Notifications.ToastNotification") {
            made = new ToastFactory;
        } else if (name == L"Windows.Data.Xml.Dom.XmlDocument") {
            made = new XmlDocumentFactory;
        } else {
            // An unknown class leaves the factory pointer null, as set on entry.
            return REGDB_E_CLASSNOTREG;
        }
        // The object starts with one reference and a successful query adds the caller's. Releasing
        // the first leaves the caller as sole owner, or destroys the object if the interface was
        // not supported.
        const HRESULT result = made->QueryInterface(iid, factory);
        made->Release();
        return result;
    };
}

void StandInToasts::refuse_shows(HRESULT result) {
    std::lock_guard hold(record_->lock);
    record_->show_result = result;
}

std::wstring StandInToasts::notifier_id() const {
    std::lock_guard hold(record_->lock);
    return record_->notifier_id;
}

std::size_t StandInToasts::shown_count() const {
    std::lock_guard hold(record_->lock);
    return record_->shown.size();
}

// An index past the end gives an empty string instead of failing the test: with two toasts shown,
// index 2 returns "".
std::wstring StandInToasts::shown_xml(std::size_t index) const {
    std::lock_guard hold(record_->lock);
    return index < record_->shown.size() ? record_->shown[index]->xml() : std::wstring();
}

// The toast stays recorded and its handlers stay subscribed, so the same index can be played
// again.
void StandInToasts::play(std::size_t index, ToastOutcome outcome) {
    ComPtr<Toast> toast;
    {
        std::lock_guard hold(record_->lock);
        // A failed assertion returns from play() only; the calling test runs on unless it checks
        // for fatal failures.
        ASSERT_LT(index, record_->shown.size());
        toast = record_->shown[index];
    }
    // Handlers are copied under the lock and invoked after it is released. A handler may then
    // unsubscribe or show another toast without deadlocking on a mutex this thread holds, and the
    // copies keep it alive meanwhile.
    ComPtr<ActivatedHandler> activated;
    ComPtr<DismissedHandler> dismissed;
    ComPtr<FailedHandler> failed;
    {
        std::lock_guard hold(toast->lock);
        activated = toast->activated;
        dismissed = toast->dismissed;
        failed = toast->failed;
    }
    // All three are required whichever outcome is played, so a click also fails if only the
    // failure handler is missing.
    ASSERT_TRUE(activated && dismissed && failed) << "the service did not follow the toast's three events";
    switch (outcome) {
    case ToastOutcome::click:
        // A click carries no arguments, so the handler receives null for them.
        activated->Invoke(toast.get(), nullptr);
        break;
    case ToastOutcome::cancel:
    case ToastOutcome::hide:
    case ToastOutcome::time_out: {
        // The three dismissals share one event and differ only in the reason: time_out matches
        // neither test and ends at TimedOut.
        const auto reason = outcome == ToastOutcome::cancel ? toasts::ToastDismissalReason_UserCanceled
                            : outcome == ToastOutcome::hide ? toasts::ToastDismissalReason_ApplicationHidden
                                                            : toasts::ToastDismissalReason_TimedOut;
        auto args = ComPtr<DismissedArgs>::adopt(new DismissedArgs(reason));
        dismissed->Invoke(toast.get(), args.get());
        break;
    }
    case ToastOutcome::fail: {
        auto args = ComPtr<FailedArgs>::adopt(new FailedArgs);
        failed->Invoke(toast.get(), args.get());
        break;
    }
    }
}

}  // namespace vanto::test
