#pragma once

// The stand-in engine's environment: the controllers it makes (or refuses to
// make), the responses and menu items the shell asks of it, and the options it
// is created with.

#include <memory>
#include <string>

#include "stand_in/context_menu.h"
#include "stand_in/controller.h"
#include "stand_in/requests.h"
#include "stand_in/web_view.h"

namespace vanto::test::stand_in::detail {

class Environment final
    : public ComObject<
          ComInterface<ICoreWebView2Environment9Base, IID_ICoreWebView2Environment, IID_ICoreWebView2Environment2,
                       IID_ICoreWebView2Environment3, IID_ICoreWebView2Environment4, IID_ICoreWebView2Environment5,
                       IID_ICoreWebView2Environment6, IID_ICoreWebView2Environment7, IID_ICoreWebView2Environment8,
                       IID_ICoreWebView2Environment9>> {
public:
    explicit Environment(std::shared_ptr<EngineRecord> record)
        : record_(std::move(record)), index_(record_->environments_created) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        if (handler == nullptr) return E_POINTER;
        if (index_ <= record_->ended_environments) {
            // The failure comes through the completion handler, as every outcome does.
            auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
            Later::run([done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr); });
            return S_OK;
        }
        if (record_->controller_failure) {
            // The completion reports the failure, with no controller.
            auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
            const HRESULT failure = *record_->controller_failure;
            ++record_->controllers_refused;
            Later::run([done, failure] { done->Invoke(failure, nullptr); });
            return S_OK;
        }
        record_->parent = parent;
        record_->live_controller = ++record_->controllers_created;
        // The scripts of an earlier web view are not this one's.
        record_->scripts_pending = 0;
        record_->closed = false;
        auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
        auto record = record_;
        Later::run([done, record] {
            auto view = make<WebView>(record);
            auto controller = make<Controller>(record, ComPtr<ICoreWebView2>::retain(view.get()));
            done->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        std::string body;
        if (content != nullptr) {
            char chunk[4096];
            ULONG read = 0;
            while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) body.append(chunk, read);
        }
        *response = make<StandInResponse>(status, headers != nullptr ? headers : L"", std::move(body)).detach();
        return S_OK;
    }

    // The host's own item: named "custom", raising CustomItemSelected when chosen
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2environment9).
    HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR label, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                                    ICoreWebView2ContextMenuItem** item) override {
        if (label == nullptr || item == nullptr) return E_POINTER;
        *item = new MenuItem(L"custom", label, kind, 1000 + ++custom_items_);
        return S_OK;
    }

private:
    std::shared_ptr<EngineRecord> record_;
    int index_;
    INT32 custom_items_ = 0;
};

// Reads what the shell put into the options, as the engine does when it creates the environment.
void read_options(ICoreWebView2EnvironmentOptions* options, EngineRecord& record);

}  // namespace vanto::test::stand_in::detail
