/*
 * One template holds a handle and leaves its empty value and its closing call to a small traits
 * struct for each kind of handle. Destruction, move assignment and reset share one path, which
 * swaps the stored value before it closes the old one, while a move empties its source. A window
 * class takes two values to unregister, so it has an owner of its own built on the same pattern.
 */
#pragma once

// Owning wrappers for the OS handles the Windows shell holds: each handle is
// released exactly once, by the wrapper that owns it, on every path.

#include <windows.h>

#include <utility>

namespace vanto::shell::win32 {

template <typename Traits>
class Unique {
public:
    using Handle = typename Traits::Handle;

    Unique() noexcept = default;
    // Takes ownership of the value as it is. CreateFileW reports failure with
    // INVALID_HANDLE_VALUE, which a UniqueHandle counts as a real handle, so its callers must test
    // for that value themselves and release it.
    explicit Unique(Handle handle) noexcept : handle_(handle) {}
    ~Unique() { reset(); }

    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : handle_(other.release()) {}
    // The source is emptied before the old handle here is closed, so two owners never hold the
    // same handle.
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::invalid(); }

    Handle release() noexcept { return std::exchange(handle_, Traits::invalid()); }
    // The argument must not be the handle already held: it would be closed and still kept.
    void reset(Handle handle = Traits::invalid()) noexcept {
        Handle old = std::exchange(handle_, handle);
        if (old != Traits::invalid()) Traits::close(old);
    }

private:
    Handle handle_ = Traits::invalid();
};

struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::CloseHandle(handle); }
};

struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::RegCloseKey(handle); }
};

// DestroyWindow works only on the thread that created the window, so the owner has to be destroyed
// or reset there.
struct WindowTraits {
    using Handle = HWND;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::DestroyWindow(handle); }
};

// Only for icons the program owns; a shared one, as LoadIconW returns, must not be destroyed.
struct IconTraits {
    using Handle = HICON;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::DestroyIcon(handle); }
};

// DeleteObject fails while the bitmap is selected into a device context, so it has to be
// deselected first.
struct BitmapTraits {
    using Handle = HBITMAP;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::DeleteObject(handle); }
};

struct BrushTraits {
    using Handle = HBRUSH;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::DeleteObject(handle); }
};

struct ModuleTraits {
    using Handle = HMODULE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::FreeLibrary(handle); }
};

// The screen's device context, as GetDC(nullptr) hands it out.
struct ScreenDcTraits {
    using Handle = HDC;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::ReleaseDC(nullptr, handle); }
};

// Memory that the OS allocated for us with LocalAlloc (CommandLineToArgvW, FormatMessageW).
struct LocalMemoryTraits {
    using Handle = void*;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { ::LocalFree(static_cast<HLOCAL>(handle)); }
};

// FindFirstFileW fails with INVALID_HANDLE_VALUE, not null, and its handle must go to FindClose,
// not CloseHandle.
struct FindTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) noexcept { ::FindClose(handle); }
};

using UniqueHandle = Unique<KernelHandleTraits>;
using UniqueFind = Unique<FindTraits>;
using UniqueKey = Unique<RegistryKeyTraits>;
using UniqueWindow = Unique<WindowTraits>;
using UniqueIcon = Unique<IconTraits>;
using UniqueBitmap = Unique<BitmapTraits>;
using UniqueBrush = Unique<BrushTraits>;
using UniqueModule = Unique<ModuleTraits>;
using UniqueScreenDc = Unique<ScreenDcTraits>;
using UniqueLocalMemory = Unique<LocalMemoryTraits>;

// A registered window class, unregistered when the owner goes.
class UniqueWindowClass {
public:
    UniqueWindowClass() noexcept = default;
    UniqueWindowClass(ATOM atom, HINSTANCE instance) noexcept : atom_(atom), instance_(instance) {}
    ~UniqueWindowClass() { reset(); }

    UniqueWindowClass(const UniqueWindowClass&) = delete;
    UniqueWindowClass& operator=(const UniqueWindowClass&) = delete;
    UniqueWindowClass(UniqueWindowClass&& other) noexcept
        : atom_(std::exchange(other.atom_, ATOM{0})), instance_(other.instance_) {}
    UniqueWindowClass& operator=(UniqueWindowClass&& other) noexcept {
        if (this != &other) {
            reset();
            atom_ = std::exchange(other.atom_, ATOM{0});
            instance_ = other.instance_;
        }
        return *this;
    }

    ATOM atom() const noexcept { return atom_; }
    explicit operator bool() const noexcept { return atom_ != 0; }
    // UnregisterClassW fails while a window of the class still exists, so the windows have to be
    // destroyed before this owner. The atom is cleared whatever the result.
    void reset() noexcept {
        if (atom_ != 0) ::UnregisterClassW(MAKEINTATOM(atom_), instance_);
        atom_ = 0;
    }

private:
    ATOM atom_ = 0;
    HINSTANCE instance_ = nullptr;
};

}  // namespace vanto::shell::win32
