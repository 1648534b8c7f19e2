"""The version record (the RT_VERSION resource) of a Windows executable, read from its resource section.

    python3 tests/packaging/version_record.py <file.exe>

Prints the fixed part's file and product versions and each string of the StringFileInfo tables, one
"name=value" a line, and exits 1 when the file has no version record. Reads the PE/COFF layout and the
VS_VERSIONINFO structures as Microsoft Learn documents them; strings elsewhere in the file do not count.
"""

import struct
import sys

RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    found = []
    for n in range(count):
        _, virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * n)
        found.append((virtual_address, max(virtual_size, raw_size), raw_offset))
    return resource_rva, found


def file_offset(rva, found):
    for virtual_address, size, raw_offset in found:
        if virtual_address <= rva < virtual_address + size:
            return raw_offset + rva - virtual_address
    raise ValueError(f"RVA {rva:#x} is in no section")


def version_resource(data):
    resource_rva, found = sections(data)
    if resource_rva == 0:
        return None
    root = file_offset(resource_rva, found)

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, directory)
        for n in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, directory + 16 + 8 * n)
            yield ident, target

    for ident, target in entries(root):
        if ident != RT_VERSION or not target & 0x80000000:
            continue
        names = root + (target & 0x7FFFFFFF)
        for _, name_target in entries(names):
            languages = root + (name_target & 0x7FFFFFFF)
            for _, leaf in entries(languages):
                if leaf & 0x80000000:
                    continue
                data_rva, size = struct.unpack_from("<II", data, root + leaf)
                start = file_offset(data_rva, found)
                return data[start:start + size]
    return None


def blocks(record, start, end):
    """The child blocks (length, value length, type, key, value offset, end) between start and end."""
    at = start
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", record, at)
        if length == 0:
            break
        key_end = at + 6
        while record[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = record[at + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        yield length, value_length, kind, key, value, at + length
        at = (at + length + 3) & ~3


def read(record):
    out = {}
    for _, value_length, _, key, value, end in blocks(record, 0, len(record)):
        if key != "VS_VERSION_INFO":
            raise ValueError(f"the record starts with {key!r}")
        if value_length:
            signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", record, value)
            if signature != FIXED_FILE_INFO_SIGNATURE:
                raise ValueError("no VS_FIXEDFILEINFO")
            dotted = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
            out["fixed FileVersion"] = dotted(file_ms, file_ls)
            out["fixed ProductVersion"] = dotted(product_ms, product_ls)
        children = (value + value_length + 3) & ~3
        for _, _, _, info, info_value, info_end in blocks(record, children, end):
            if info != "StringFileInfo":
                continue
            for _, _, _, _, table_value, table_end in blocks(record, info_value, info_end):
                for _, text_length, _, name, text, _ in blocks(record, table_value, table_end):
                    out[name] = record[text:text + 2 * text_length].decode("utf-16-le").rstrip("\0")
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    record = version_resource(data)
    if record is None:
        print(f"{sys.argv[1]}: no version record", file=sys.stderr)
        return 1
    for name, value in read(record).items():
        print(f"{name}={value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
