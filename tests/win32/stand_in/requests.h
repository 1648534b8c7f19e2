/*
 * Lets a handler see a request and answer it through COM interfaces, while the test side reads the
 * answer back as a plain Response. ResourceArgs ties the two together: the handler fetches the
 * request from it, puts a response and may take one deferral. An answer is final once the handler
 * has returned without taking a deferral, or once the deferral it took has completed.
 */
#pragma once

// The stand-in engine's web resource requests: a request's headers, the
// request, the response the shell makes, the deferral of an answer, and the
// WebResourceRequested arguments that carry them.

#include <shlwapi.h>

#include <map>
#include <string>

#include "stand_in/internals.h"

namespace vanto::test::stand_in::detail {

// Names are looked up by exact spelling, case included, because the map compares plain strings.
class Headers final
    : public ComObject<ComInterface<ICoreWebView2HttpRequestHeadersBase, IID_ICoreWebView2HttpRequestHeaders>> {
public:
    explicit Headers(std::map<std::wstring, std::wstring> values) : values_(std::move(values)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        auto found = values_.find(name);
        // The caller's pointer is left unwritten here, so the result must be checked before the
        // value is used.
        if (found == values_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return copy_out(found->second, value);
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
        return give(contains, values_.count(name) != 0);
    }

private:
    std::map<std::wstring, std::wstring> values_;
};

class Request final
    : public ComObject<ComInterface<ICoreWebView2WebResourceRequestBase, IID_ICoreWebView2WebResourceRequest>> {
public:
    Request(std::wstring uri, std::wstring method, std::map<std::wstring, std::wstring> headers, std::string body)
        : uri_(std::move(uri)), method_(std::move(method)), headers_(std::move(headers)), body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return copy_out(method_, method); }
    // Each call makes a new stream over its own copy of the bytes, so readers do not share a
    // position and the stream may outlive the request.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        // A request without a body has no content stream.
        *content = body_.empty() ? nullptr
                                 : ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                                       static_cast<UINT>(body_.size()));
        return S_OK;
    }
    // Builds a new object from a copy of the map and hands its reference to the caller, who has to
    // release it.
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        *headers = make<Headers>(headers_).detach();
        return S_OK;
    }

private:
    std::wstring uri_;
    std::wstring method_;
    std::map<std::wstring, std::wstring> headers_;
    std::string body_;
};

class StandInResponse final
    : public ComObject<ComInterface<ICoreWebView2WebResourceResponseBase, IID_ICoreWebView2WebResourceResponse>> {
public:
    StandInResponse(int status, std::wstring headers, std::string body)
        : status_(status), headers_(std::move(headers)), body_(std::move(body)) {}
    // An existing response object is what makes answered true; a default Response has it false.
    Response read() const { return Response{true, status_, headers_, body_}; }

private:
    int status_;
    std::wstring headers_;
    std::string body_;
};

class Deferral final : public ComObject<ComInterface<ICoreWebView2DeferralBase, IID_ICoreWebView2Deferral>> {
public:
    HRESULT STDMETHODCALLTYPE Complete() override {
        // Completing twice is an error and leaves the flag set.
        if (completed) return E_UNEXPECTED;
        completed = true;
        return S_OK;
    }
    bool completed = false;
};

// An event's one deferral, made in `slot` and handed out; a second is refused.
inline HRESULT hand_out_deferral(ComPtr<Deferral>& slot, ICoreWebView2Deferral** deferral) {
    // The slot stays filled after completion, so a second deferral is refused even once the first
    // has ended.
    if (slot) return E_UNEXPECTED;
    slot = make<Deferral>();
    // Two owners need two references: the slot keeps one to read completed later, and this one
    // goes to the caller.
    slot->AddRef();
    *deferral = slot.get();
    return S_OK;
}

class ResourceArgs final : public ComObject<ComInterface<ICoreWebView2WebResourceRequestedEventArgsBase,
                                                         IID_ICoreWebView2WebResourceRequestedEventArgs>> {
public:
    explicit ResourceArgs(ICoreWebView2WebResourceRequest* request,
                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH)
        : request_(ComPtr<ICoreWebView2WebResourceRequest>::retain(request)), context_(context) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return give_object(request, request_);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        // A later call replaces the earlier response; the one held when response() runs counts.
        response_ = ComPtr<ICoreWebView2WebResourceResponse>::retain(response);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return hand_out_deferral(deferral_, deferral);
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        return give(context, context_);
    }
    bool deferred() const { return static_cast<bool>(deferral_); }
    // Also false when no deferral was taken, so deferred() has to be asked first, as answer_of
    // does.
    bool completed() const { return deferral_ && deferral_->completed; }
    Response response() const {
        if (!response_) return {};
        // The cast holds only for responses made as StandInResponse; an object of another class
        // put here would break it.
        return static_cast<StandInResponse*>(response_.get())->read();
    }

private:
    ComPtr<ICoreWebView2WebResourceRequest> request_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
    ComPtr<Deferral> deferral_;
};

}  // namespace vanto::test::stand_in::detail
