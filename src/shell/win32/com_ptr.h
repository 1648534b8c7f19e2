#pragma once

// An owning pointer to a COM interface: one reference, released once. The one
// the shell's code and its tests hold every interface with.

#include <unknwn.h>

#include <utility>

namespace vanto::shell::win32 {

template <typename Interface>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference to `pointer`.
    static ComPtr retain(Interface* pointer) noexcept {
        if (pointer != nullptr) pointer->AddRef();
        return adopt(pointer);
    }
    // Takes over a reference the caller already holds.
    static ComPtr adopt(Interface* pointer) noexcept {
        ComPtr owned;
        owned.pointer_ = pointer;
        return owned;
    }
    ~ComPtr() { reset(); }

    ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) noexcept {
        ComPtr copy(other);
        std::swap(pointer_, copy.pointer_);
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }

    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // For out-parameters: releases what is held and hands out the slot.
    Interface** put() noexcept {
        reset();
        return &pointer_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
    // Hands the reference to the caller (for out-parameters of COM methods).
    Interface* detach() noexcept { return std::exchange(pointer_, nullptr); }
    void reset() noexcept {
        if (Interface* old = std::exchange(pointer_, nullptr)) old->Release();
    }

    // QueryInterface for `Other`, identified by its IID_ constant.
    template <typename Other>
    ComPtr<Other> query(const IID& iid) const noexcept {
        ComPtr<Other> other;
        if (pointer_ != nullptr &&
            FAILED(pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put())))) {
            other.reset();
        }
        return other;
    }

    // QueryInterface for `Other`, whose header declares its IID to __uuidof.
    template <typename Other>
    HRESULT as(ComPtr<Other>& other) const noexcept {
        if (pointer_ == nullptr) return E_POINTER;
        return pointer_->QueryInterface(__uuidof(Other), other.put_void());
    }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace vanto::shell::win32
