#pragma once

// The stand-in engine's report of a process of its that failed.

#include "stand_in/internals.h"

namespace vanto::test::stand_in::detail {

class ProcessFailedArgs final
    : public ComObject<ComInterface<ICoreWebView2ProcessFailedEventArgsBase, IID_ICoreWebView2ProcessFailedEventArgs>> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        return give(kind, kind_);
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace vanto::test::stand_in::detail
