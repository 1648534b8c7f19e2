// Gives an existing shortcut (.lnk) an AppUserModelID and the class ID of the
// program's toast activator. The installer runs it once on the Start-menu
// shortcut it has just made: Windows shows a desktop program's notifications
// only for an identifier that a Start-menu shortcut carries, groups the
// program's windows under it, and reports clicks on its toasts in the
// notification centre to the activator class the shortcut names.
//
//   vanto_shortcut_identity.exe <shortcut.lnk> <AppUserModelID> <activator CLSID>
//
// Exit status: 0 written; 1 wrong arguments; 2 the shell refused a step;
// 3 the saved file does not carry the identifier.

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// PKEY_AppUserModel_ID, as Microsoft documents it: {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5.
constexpr PROPERTYKEY kAppUserModelId = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// PKEY_AppUserModel_ToastActivatorCLSID, as Microsoft documents it: the same set, 26.
constexpr PROPERTYKEY kToastActivatorClassId = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 26};

// An AppUserModelID has at most 128 characters and no spaces.
bool is_valid_identifier(const wchar_t* identifier) {
    const std::size_t length = std::wcslen(identifier);
    return length > 0 && length <= 128 && std::wcschr(identifier, L' ') == nullptr;
}

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (pointer_) pointer_->Release();
    }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    void** out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

class ComApartment {
public:
    ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// -- the saved file, as [MS-SHLLINK] lays it out, with the property store of [MS-PROPSTORE] ------------

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kHasLinkTargetIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kStringDataFlags[] = {0x04, 0x08, 0x10, 0x20, 0x40};  // name ... icon location
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kPropertyStoreDataBlock = 0xA0000009;
constexpr std::uint32_t kSerializedStorageVersion = 0x53505331;  // "1SPS"

std::optional<std::uint32_t> read_u32(const Bytes& data, std::size_t at) {
    if (at > data.size() || data.size() - at < 4) return std::nullopt;
    return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                      static_cast<std::uint32_t>(data[at + 3]) << 24);
}

std::optional<std::uint16_t> read_u16(const Bytes& data, std::size_t at) {
    if (at > data.size() || data.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

void append_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void append_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

Bytes format_id_bytes() {
    Bytes out(sizeof(GUID));
    std::memcpy(out.data(), &kAppUserModelId.fmtid, sizeof(GUID));  // GUIDs are stored little-endian
    return out;
}

// Where the extra data blocks begin: after the header, the ID list, the link
// information and the five optional strings.
std::optional<std::size_t> extra_data_offset(const Bytes& data) {
    const auto header_size = read_u32(data, 0);
    const auto flags = read_u32(data, 20);
    if (!header_size || *header_size != 0x4C || !flags) return std::nullopt;
    std::size_t offset = 0x4C;
    if (*flags & kHasLinkTargetIdList) {
        const auto size = read_u16(data, offset);
        if (!size) return std::nullopt;
        offset += 2 + *size;
    }
    if (*flags & kHasLinkInfo) {
        const auto size = read_u32(data, offset);
        if (!size) return std::nullopt;
        offset += *size;
    }
    for (const std::uint32_t flag : kStringDataFlags) {
        if (!(*flags & flag)) continue;
        const auto count = read_u16(data, offset);
        if (!count) return std::nullopt;
        offset += 2 + std::size_t{*count} * ((*flags & kIsUnicode) ? 2 : 1);
    }
    return offset <= data.size() ? std::optional<std::size_t>(offset) : std::nullopt;
}

// The AppUserModelID of a serialized property storage list, if it has one.
std::optional<std::wstring> identifier_in_property_store(const Bytes& data, std::size_t begin, std::size_t end) {
    const Bytes format_id = format_id_bytes();
    std::size_t storage = begin;
    while (const auto storage_size = read_u32(data, storage)) {
        if (*storage_size == 0 || *storage_size > end - storage) break;
        const std::size_t storage_end = storage + *storage_size;
        const bool ours = read_u32(data, storage + 4) == kSerializedStorageVersion && storage + 24 <= storage_end &&
                          std::equal(format_id.begin(), format_id.end(), data.begin() + storage + 8);
        std::size_t value = storage + 24;
        while (ours) {
            const auto value_size = read_u32(data, value);
            if (!value_size || *value_size == 0 || *value_size > storage_end - value) break;
            const auto length = read_u32(data, value + 13);
            if (read_u32(data, value + 4) == kAppUserModelId.pid && read_u16(data, value + 9) == VT_LPWSTR &&
                length && *length > 0 && 17 + std::size_t{*length} * 2 <= *value_size) {
                std::wstring text(*length - 1, L'\0');
                for (std::size_t i = 0; i < text.size(); ++i) text[i] = *read_u16(data, value + 17 + 2 * i);
                return text;
            }
            value += *value_size;
        }
        storage = storage_end;
    }
    return std::nullopt;
}

struct ExtraData {
    std::optional<std::wstring> identifier;
    std::size_t terminal = 0;  // where the terminal block starts
};

std::optional<ExtraData> read_extra_data(const Bytes& data) {
    const auto begin = extra_data_offset(data);
    if (!begin) return std::nullopt;
    ExtraData extra;
    std::size_t block = *begin;
    while (true) {
        const auto size = read_u32(data, block);
        if (!size || *size < 4) break;  // the terminal block, or a file cut short
        if (*size < 8 || *size > data.size() - block) return std::nullopt;
        if (read_u32(data, block + 4) == kPropertyStoreDataBlock && !extra.identifier)
            extra.identifier = identifier_in_property_store(data, block + 8, block + *size);
        block += *size;
    }
    extra.terminal = block;
    return extra;
}

// A property store data block holding one storage with two values: the
// identifier and the activator's class ID.
Bytes property_store_block(const std::wstring& identifier, const CLSID& activator) {
    const std::uint32_t length = static_cast<std::uint32_t>(identifier.size() + 1);  // with its null
    const std::uint32_t text_bytes = (length * 2 + 3) / 4 * 4;
    const std::uint32_t value_size = 4 + 4 + 1 + 2 + 2 + 4 + text_bytes;
    const std::uint32_t class_value_size = 4 + 4 + 1 + 2 + 2 + sizeof(CLSID);
    const std::uint32_t storage_size = 4 + 4 + 16 + value_size + class_value_size + 4;
    Bytes block;
    append_u32(block, 4 + 4 + storage_size + 4);
    append_u32(block, kPropertyStoreDataBlock);
    append_u32(block, storage_size);
    append_u32(block, kSerializedStorageVersion);
    const Bytes format_id = format_id_bytes();
    block.insert(block.end(), format_id.begin(), format_id.end());
    append_u32(block, value_size);
    append_u32(block, kAppUserModelId.pid);
    block.push_back(0);  // reserved
    append_u16(block, VT_LPWSTR);
    append_u16(block, 0);  // padding
    append_u32(block, length);
    for (const wchar_t c : identifier) append_u16(block, static_cast<std::uint16_t>(c));
    block.resize(block.size() + (text_bytes - 2 * identifier.size()), 0);  // the null and the padding
    append_u32(block, class_value_size);
    append_u32(block, kToastActivatorClassId.pid);
    block.push_back(0);  // reserved
    append_u16(block, VT_CLSID);
    append_u16(block, 0);  // padding
    const auto* class_bytes = reinterpret_cast<const unsigned char*>(&activator);
    block.insert(block.end(), class_bytes, class_bytes + sizeof(CLSID));
    append_u32(block, 0);  // no more values
    append_u32(block, 0);  // no more storages
    return block;
}

std::optional<Bytes> read_file(const wchar_t* path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return std::nullopt;
    Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return in.bad() ? std::nullopt : std::optional<Bytes>(std::move(data));
}

bool write_file(const wchar_t* path, const Bytes& data) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out.flush());
}

// Some shells (Wine's) answer the property store's calls but save no
// property store; then the block is written into the file as the format
// describes it. Reads the file back either way.
int ensure_saved_identifier(const wchar_t* shortcut, const wchar_t* identifier, const CLSID& activator) {
    auto data = read_file(shortcut);
    auto extra = data ? read_extra_data(*data) : std::nullopt;
    if (!extra) {
        std::fprintf(stderr, "shortcut identity: the saved shortcut cannot be read\n");
        return 3;
    }
    if (!extra->identifier) {
        const Bytes block = property_store_block(identifier, activator);
        data->insert(data->begin() + static_cast<std::ptrdiff_t>(extra->terminal), block.begin(), block.end());
        if (!write_file(shortcut, *data)) {
            std::fprintf(stderr, "shortcut identity: the shortcut could not be written\n");
            return 3;
        }
        data = read_file(shortcut);
        extra = data ? read_extra_data(*data) : std::nullopt;
    }
    if (!extra || extra->identifier != std::wstring(identifier)) {
        std::fprintf(stderr, "shortcut identity: the saved shortcut carries another identifier\n");
        return 3;
    }
    return 0;
}

int refused(const char* step, HRESULT result) {
    std::fprintf(stderr, "shortcut identity: %s failed (0x%08lx)\n", step, static_cast<unsigned long>(result));
    return 2;
}

int stamp(const wchar_t* shortcut, const wchar_t* identifier, const CLSID& activator) {
    ComApartment apartment;
    if (FAILED(apartment.result())) return refused("CoInitializeEx", apartment.result());

    ComRef<IShellLinkW> link;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out());
    if (FAILED(result)) return refused("CoCreateInstance(ShellLink)", result);
    ComRef<IPersistFile> file;
    result = link->QueryInterface(IID_IPersistFile, file.out());
    if (FAILED(result)) return refused("IPersistFile", result);
    result = file->Load(shortcut, STGM_READWRITE);
    if (FAILED(result)) return refused("loading the shortcut", result);

    ComRef<IPropertyStore> properties;
    result = link->QueryInterface(IID_IPropertyStore, properties.out());
    if (FAILED(result)) return refused("IPropertyStore", result);
    PROPVARIANT value{};
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<wchar_t*>(identifier);  // read, not freed, by SetValue
    result = properties->SetValue(kAppUserModelId, value);
    if (FAILED(result)) return refused("setting the AppUserModelID", result);
    PROPVARIANT class_id{};
    class_id.vt = VT_CLSID;
    CLSID activator_copy = activator;
    class_id.puuid = &activator_copy;  // read, not freed, by SetValue
    result = properties->SetValue(kToastActivatorClassId, class_id);
    if (FAILED(result)) return refused("setting the ToastActivatorCLSID", result);
    result = properties->Commit();
    if (FAILED(result)) return refused("committing the properties", result);
    result = file->Save(shortcut, TRUE);
    if (FAILED(result)) return refused("saving the shortcut", result);
    return 0;
}

int stamp_and_check(const wchar_t* shortcut, const wchar_t* identifier, const CLSID& activator) {
    const int stamped = stamp(shortcut, identifier, activator);  // releases the file before it is read back
    return stamped != 0 ? stamped : ensure_saved_identifier(shortcut, identifier, activator);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CLSID activator{};
    if (argc != 4 || !is_valid_identifier(argv[2]) || FAILED(::CLSIDFromString(argv[3], &activator))) {
        std::fprintf(stderr, "usage: vanto_shortcut_identity <shortcut.lnk> <AppUserModelID> <activator CLSID>\n");
        return 1;
    }
    return stamp_and_check(argv[1], argv[2], activator);
}
