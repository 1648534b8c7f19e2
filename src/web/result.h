#pragma once

// A value or an error description. Operations that can fail return this
// instead of throwing, so that no exception ever crosses a module boundary.

#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace vanto {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // Reading the value of a failed result is a broken invariant: end at once.
    T& value() & { check(); return *std::get_if<0>(&state_); }
    const T& value() const& { check(); return *std::get_if<0>(&state_); }
    T&& value() && { check(); return std::move(*std::get_if<0>(&state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& {
        if (ok()) std::abort();
        return *std::get_if<1>(&state_);
    }

private:
    void check() const {
        if (!ok()) std::abort();
    }
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const& {
        if (!failed_) std::abort();
        return error_;
    }

private:
    Error error_;
    bool failed_ = false;
};

inline Result<void> success() { return {}; }

}  // namespace vanto
