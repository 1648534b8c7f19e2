#pragma once

// A reader for the parts of a PE image (the Microsoft PE/COFF format) that
// the resource tests look at: the header fields and every resource with its
// type, id, language and bytes. Portable C++; bounds-checked throughout.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/result.h"

namespace vanto::test {

struct PeResource {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t language = 0;
    bool named = false;  // a type or id given by name instead of number
    std::string bytes;
};

struct PeImage {
    std::uint16_t machine = 0;
    std::uint16_t optional_header_magic = 0;
    std::uint16_t subsystem = 0;
    std::uint16_t major_subsystem_version = 0;
    std::uint16_t minor_subsystem_version = 0;
    std::vector<PeResource> resources;  // in directory order
};

Result<PeImage> read_pe_image(std::string_view file);

// One node of a version resource (VS_VERSIONINFO and its children).
struct VersionBlock {
    std::u16string key;
    std::uint16_t type = 0;  // 1: text value, 0: binary value
    std::string value;       // raw bytes of the value
    std::vector<VersionBlock> children;
};

Result<VersionBlock> read_version_block(std::string_view bytes);

}  // namespace vanto::test
