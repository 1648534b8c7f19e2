/*
 * Turns the raw bytes of a 64-bit PE image into its header fields and a flat list of resources,
 * and a version resource into a tree of blocks. Every read goes through a bounds-checked view, so
 * a short file yields zeros or empty slices that later checks turn into errors. The section table
 * must be loaded before the resource walk, which needs it to map memory addresses to file offsets.
 * Results own copies of their bytes and may outlive the input.
 */
#include "pe_image.h"

#include <cstring>

namespace vanto::test {

namespace {

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that a
    // huge count could overflow.
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // Little-endian: bytes 34 12 give 0x1234. Out of range reads as 0, so callers must check first
    // where 0 would be a valid answer.
    std::uint16_t u16(std::size_t offset) const {
        if (!has(offset, 2)) return 0;
        return static_cast<std::uint16_t>(byte(offset) | byte(offset + 1) << 8);
    }
    std::uint32_t u32(std::size_t offset) const {
        if (!has(offset, 4)) return 0;
        // The high half is widened before the shift; as a promoted int, a value of 0x8000 or more
        // would shift into the sign bit.
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }
    std::string_view slice(std::size_t offset, std::size_t count) const {
        return has(offset, count) ? bytes_.substr(offset, count) : std::string_view();
    }
    std::size_t size() const { return bytes_.size(); }

private:
    // Unchecked: callers test the range with has() first. The cast stops bytes from 0x80 up
    // turning negative.
    unsigned byte(std::size_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
    std::string_view bytes_;
};

// read_pe_image fills this by position, so the order of the fields matters.
struct Section {
    std::uint32_t virtual_address;
    std::uint32_t virtual_size;
    std::uint32_t raw_offset;
    std::uint32_t raw_size;
};

struct Image {
    Reader file;
    std::vector<Section> sections;

    // The file offset of `rva`, when `count` bytes from it lie in one section's raw data.
    bool offset_of(std::uint32_t rva, std::size_t count, std::size_t& offset) const {
        // With a section at address 0x1000, raw offset 0x400 and raw size 0x200, rva 0x1010 maps
        // to 0x410. Sixteen bytes from 0x11F8 would end at 0x208, past the raw data, and are
        // refused.
        for (const Section& s : sections) {
            if (rva < s.virtual_address) continue;
            const std::uint64_t into = rva - s.virtual_address;
            if (into + count > s.raw_size) continue;
            offset = s.raw_offset + static_cast<std::size_t>(into);
            // A section header can claim raw data beyond the end of the file, so the result is
            // checked again.
            return file.has(offset, count);
        }
        return false;
    }
};

// In an entry's first word this bit marks a name given as a string; in its second, a subdirectory
// instead of data.
constexpr std::uint32_t kHighBit = 0x80000000u;

// Walks the three levels type / id / language below the resource directory at `root`.
Result<void> read_level(const Image& image, std::size_t root, std::size_t directory, int level, PeResource path,
                        std::vector<PeResource>& out) {
    if (level > 2 || !image.file.has(directory, 16)) return make_error("resource directory out of bounds");
    // Named entries are counted at offset 12 and numbered ones at 14; they follow one another in a
    // single array.
    const std::size_t entries = image.file.u16(directory + 12) + static_cast<std::size_t>(image.file.u16(directory + 14));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 16 + i * 8;
        if (!image.file.has(entry, 8)) return make_error("resource entry out of bounds");
        const std::uint32_t name = image.file.u32(entry);
        const std::uint32_t target = image.file.u32(entry + 4);
        // A fresh copy for each entry: children inherit the numbers and the named flag, siblings
        // do not.
        PeResource here = path;
        const std::uint32_t number = name & ~kHighBit;
        if (name & kHighBit) here.named = true;
        if (level == 0) here.type = number;
        if (level == 1) here.id = number;
        if (level == 2) here.language = number;

        if (target & kHighBit) {
            // The depth limit also ends the recursion when a directory points back to itself or a
            // parent.
            if (level == 2) return make_error("resource tree deeper than three levels");
            // Offsets in the tree count from the root, not from the current directory: root 0x400
            // and target 0x80000018 lead to 0x418.
            auto nested = read_level(image, root, root + (target & ~kHighBit), level + 1, here, out);
            if (!nested) return nested;
            continue;
        }
        if (level != 2) return make_error("resource data above the language level");
        const std::size_t data_entry = root + target;
        if (!image.file.has(data_entry, 16)) return make_error("resource data entry out of bounds");
        // Unlike the tree's other offsets, this is an address in the loaded image and must be
        // mapped through the sections.
        const std::uint32_t rva = image.file.u32(data_entry);
        const std::uint32_t size = image.file.u32(data_entry + 4);
        std::size_t offset = 0;
        if (!image.offset_of(rva, size, offset)) return make_error("resource data outside the file");
        here.bytes = std::string(image.file.slice(offset, size));
        out.push_back(std::move(here));
    }
    return success();
}

}  // namespace

Result<PeImage> read_pe_image(std::string_view bytes) {
    Image image{Reader(bytes), {}};
    const Reader& file = image.file;
    if (file.slice(0, 2) != "MZ") return make_error("no MZ header");
    const std::size_t pe = file.u32(0x3C);
    // The explicit length keeps the two zero bytes in the comparison. A header offset out of range
    // gives an empty slice, which fails here too.
    if (file.slice(pe, 4) != std::string_view("PE\0\0", 4)) return make_error("no PE signature");
    const std::size_t coff = pe + 4;
    const std::size_t section_count = file.u16(coff + 2);
    const std::size_t optional_size = file.u16(coff + 16);
    const std::size_t optional = coff + 20;
    // 112 bytes cover the fixed PE32+ fields, so the reads below cannot fall back to 0 for want of
    // data.
    if (!file.has(optional, optional_size) || optional_size < 112) return make_error("optional header too short");

    PeImage result;
    result.machine = file.u16(coff);
    result.optional_header_magic = file.u16(optional);
    if (result.optional_header_magic != 0x20B) return make_error("not a PE32+ image");
    result.major_subsystem_version = file.u16(optional + 48);
    result.minor_subsystem_version = file.u16(optional + 50);
    result.subsystem = file.u16(optional + 68);

    const std::size_t directory_count = file.u32(optional + 108);
    // Resources are the third directory, index 2, and each entry takes 8 bytes, so both the count
    // and the header size must reach that far.
    if (directory_count < 3 || optional_size < 112 + 3 * 8) return make_error("no resource directory entry");
    const std::uint32_t resource_rva = file.u32(optional + 112 + 2 * 8);

    // The table starts after the declared size of the optional header, which varies with the
    // number of directories.
    const std::size_t section_table = optional + optional_size;
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::size_t s = section_table + i * 40;
        if (!file.has(s, 40)) return make_error("section table out of bounds");
        image.sections.push_back({file.u32(s + 12), file.u32(s + 8), file.u32(s + 20), file.u32(s + 16)});
    }
    // A zero address means the image has no resources; that is a success with an empty list.
    if (resource_rva == 0) return result;
    std::size_t root = 0;
    if (!image.offset_of(resource_rva, 16, root)) return make_error("resource directory outside the file");
    auto read = read_level(image, root, root, 0, PeResource{}, result.resources);
    if (!read) return read.error();
    return result;
}

Result<VersionBlock> read_version_block(std::string_view bytes) {
    const Reader block(bytes);
    const std::size_t length = block.u16(0);
    const std::size_t value_length = block.u16(2);
    VersionBlock result;
    result.type = block.u16(4);
    // A block needs its three 16-bit fields, hence 6. Empty input reads as length 0 and fails
    // here.
    if (length < 6 || length > bytes.size()) return make_error("version block length out of bounds");

    std::size_t at = 6;
    for (;; at += 2) {
        if (at + 2 > length) return make_error("version block key not terminated");
        const char16_t c = static_cast<char16_t>(block.u16(at));
        if (c == 0) break;
        result.key.push_back(c);
    }
    // Skips the terminator and rounds up to a multiple of 4. For "VS_VERSION_INFO" the terminator
    // is at 36, so the value starts at 40.
    at = (at + 2 + 3) & ~std::size_t{3};
    // A text value's length counts UTF-16 units; a binary value's, bytes.
    const std::size_t value_bytes = result.type == 1 ? value_length * 2 : value_length;
    if (value_bytes > 0) {
        if (at + value_bytes > length) return make_error("version value out of bounds");
        result.value = std::string(bytes.substr(at, value_bytes));
        at = (at + value_bytes + 3) & ~std::size_t{3};
    }
    while (at < length) {
        // The slice ends with this block, so a child cannot claim bytes of its parent's siblings.
        // It starts on a multiple of 4, which keeps the child's own padding aligned.
        auto child = read_version_block(bytes.substr(at, length - at));
        if (!child) return child.error();
        const std::size_t child_length = block.u16(at);
        result.children.push_back(std::move(child).value());
        // The child's length has been checked to be at least 6, so the loop always advances.
        at = (at + child_length + 3) & ~std::size_t{3};
    }
    return result;
}

}  // namespace vanto::test
