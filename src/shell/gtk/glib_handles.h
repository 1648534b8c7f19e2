#pragma once

// Owning handles for the GLib values the window shell keeps: each one gives its
// reference back exactly once, whatever path the code takes.

#include <glib-object.h>

#include <memory>
#include <string>

namespace vanto::shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};

// A strong reference to a GObject. `adopt` takes over a reference the caller
// already owns; `retain` adds one of its own.
template <typename T>
class GObjectRef {
public:
    GObjectRef() = default;
    static GObjectRef adopt(T* object) { return GObjectRef(object); }
    static GObjectRef retain(T* object) {
        if (object != nullptr) g_object_ref(object);
        return GObjectRef(object);
    }
    T* get() const noexcept { return object_.get(); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit GObjectRef(T* object) : object_(object) {}
    std::unique_ptr<T, GObjectUnref> object_;
};

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
    void operator()(GError* error) const noexcept {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept {
        if (bytes != nullptr) g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

inline std::string describe(const GErrorPtr& error, const char* fallback) {
    return error && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

}  // namespace vanto::shell::gtk
