/*
 * Stands in for the Windows taskbar by writing what the shell asks of it into a TaskbarRecord.
 * SetOverlayIcon measures the icon's pixels and logs the call, and changes what the button shows
 * only while the button exists. create_taskbar_button and end_explorer switch that button on and
 * off from the test's side, working on the same record as the taskbar object.
 */
#include "taskbar_stand_in.h"

#include <cstdint>

#include "shell/win32/com_object.h"
#include "shell/win32/unique_handle.h"

namespace vanto::test {
namespace {

using shell::win32::ComPtr;

// What the icon shows: how many pixels are drawn, and how many of them white.
void read_icon(HICON icon, OverlayCall& call) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return;
    // GetIconInfo creates both bitmaps for the caller, who must delete them; the mask is owned
    // here for that alone.
    shell::win32::UniqueBitmap colour(info.hbmColor);
    shell::win32::UniqueBitmap mask(info.hbmMask);
    BITMAP bitmap{};
    // An icon without a colour bitmap, like one that is not square, leaves size and both counts at
    // 0.
    if (!colour || ::GetObjectW(colour.get(), sizeof bitmap, &bitmap) == 0) return;
    if (bitmap.bmWidth != bitmap.bmHeight) return;
    call.size = bitmap.bmWidth;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = bitmap.bmWidth;
    // A negative height asks for the rows from the top down.
    header.bmiHeader.biHeight = -bitmap.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a pixel the rows need no padding, so width times height values hold the whole
    // image; a 16 by 16 icon takes 256.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    shell::win32::UniqueScreenDc screen(::GetDC(nullptr));
    if (::GetDIBits(screen.get(), colour.get(), 0, bitmap.bmHeight, pixels.data(), &header, DIB_RGB_COLORS) == 0) return;
    for (const std::uint32_t pixel : pixels) {
        // The top byte is alpha, and any value but 0 counts as drawn: 0x80ffffff adds to both
        // counts, 0xff0000ff to opaque_pixels alone, 0x00ffffff to neither.
        if ((pixel & 0xff000000) == 0) continue;
        ++call.opaque_pixels;
        if ((pixel & 0x00ffffff) == 0x00ffffff) ++call.text_pixels;
    }
}

class StandInTaskbar final
    : public shell::win32::ComObject<
          shell::win32::ComInterface<ITaskbarList3, IID_ITaskbarList, IID_ITaskbarList2, IID_ITaskbarList3>> {
public:
    explicit StandInTaskbar(std::shared_ptr<TaskbarRecord> record) : record_(std::move(record)) {}

    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND window, HICON icon, LPCWSTR description) override {
        OverlayCall call;
        call.window = window;
        call.icon = icon != nullptr;
        if (icon != nullptr) read_icon(icon, call);
        call.description = description != nullptr ? description : L"";
        // Without a button the call is logged and succeeds but shown stays as it is; with one, a
        // null icon clears shown. This has to come before the call is moved into overlays.
        if (record_->button) record_->shown = call.icon ? std::optional<OverlayCall>(call) : std::nullopt;
        record_->overlays.push_back(std::move(call));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    // From here on the interface refuses every call, so a shell that relied on one of these
    // methods would get E_NOTIMPL and leave no trace in the record.
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return E_NOTIMPL; }

private:
    // Private, so the object cannot be put on the stack or deleted directly by its users; its
    // lifetime follows the reference count.
    ~StandInTaskbar() override = default;
    std::shared_ptr<TaskbarRecord> record_;
};

}  // namespace

void create_taskbar_button(TaskbarRecord& record, HWND window) {
    // Set before the message goes out: SendMessageW returns only after the window has handled it,
    // and an overlay the window sets while handling it must find the button there.
    record.button = true;
    ::SendMessageW(window, ::RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
}

// Only the present state is dropped; overlays and made keep their history, and a later
// create_taskbar_button starts with nothing shown.
void end_explorer(TaskbarRecord& record) {
    record.button = false;
    record.shown.reset();
}

ComPtr<ITaskbarList3> make_stand_in_taskbar(std::shared_ptr<TaskbarRecord> record) {
    // Counted before the record is moved into the new object, after which this pointer is empty.
    ++record->made;
    return ComPtr<ITaskbarList3>::adopt(new StandInTaskbar(std::move(record)));
}

}  // namespace vanto::test
