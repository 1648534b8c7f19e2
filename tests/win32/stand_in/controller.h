#pragma once

// The stand-in engine's controller: the web view's place, visibility, focus
// and zoom in the parent window, and the child window it draws into.

#include <algorithm>
#include <memory>

#include "stand_in/keys.h"

namespace vanto::test::stand_in::detail {

// The engine draws into child windows of its own in the parent window
// (CoreWebView2Controller.ParentWindow), which take the pointer wherever they
// lie: the parent is not asked WM_NCHITTEST there (WebView2Feedback issues
// 446 and 704). One plain child window stands for them.
HWND create_content_window(HWND parent);

class Controller final : public ComObject<ComInterface<ICoreWebView2ControllerBase, IID_ICoreWebView2Controller>> {
public:
    Controller(std::shared_ptr<EngineRecord> record, ComPtr<ICoreWebView2> view)
        : record_(std::move(record)), view_(std::move(view)) {
        if (record_->parent != nullptr && ::IsWindow(record_->parent)) {
            content_ = create_content_window(record_->parent);
            record_->content_window = content_;
        }
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        if (closed_) return E_UNEXPECTED;
        return give_object(view, view_);
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        record_->bounds = bounds;
        if (content_ != nullptr) {
            ::SetWindowPos(content_, HWND_TOP, bounds.left, bounds.top, bounds.right - bounds.left,
                           bounds.bottom - bounds.top, SWP_NOACTIVATE);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return give(bounds, record_->bounds); }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        record_->visible = visible != FALSE;
        if (content_ != nullptr) ::ShowWindow(content_, visible ? SW_SHOWNA : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return give(visible, record_->visible); }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
        ++record_->focus_moves;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override { return give(factor, record_->zoom); }
    // The host's factor becomes the web view's own level, across navigations,
    // with no event unless it had to be brought into range.
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
        if (!(factor > 0)) return E_INVALIDARG;
        const double applied = std::clamp(factor, kLeastZoom, kMostZoom);
        record_->host_zoom = applied;
        record_->zoom = applied;
        if (applied != factor) zoom_page(*record_, applied);
        return S_OK;
    }
    VANTO_STAND_IN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler, record_->on_zoom_changed)
    VANTO_STAND_IN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler,
                         record_->on_accelerator_key)
    HRESULT STDMETHODCALLTYPE Close() override {
        closed_ = true;
        record_->closed = true;
        view_.reset();
        remove_content();
        return S_OK;
    }

private:
    ~Controller() override { remove_content(); }
    void remove_content() {
        if (content_ == nullptr) return;
        if (::IsWindow(content_)) ::DestroyWindow(content_);
        if (record_->content_window == content_) record_->content_window = nullptr;
        content_ = nullptr;
    }
    std::shared_ptr<EngineRecord> record_;
    ComPtr<ICoreWebView2> view_;
    HWND content_ = nullptr;
    bool closed_ = false;
};

}  // namespace vanto::test::stand_in::detail
