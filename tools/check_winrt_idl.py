#!/usr/bin/env python3
"""Checks the shell's own Windows Runtime IDL against the Windows SDK's.

The toast service calls Windows Runtime interfaces through vtables generated
by widl from src/shell/win32/winrt/*.idl. A wrong IID or a method out of place
compiles and runs under Wine's stand-ins, and crashes on a real Windows. This
tool compares, for every interface, enum and runtime class declared there:

  - the interface's IID, and each declared method's place, kind (get, put,
    event add or remove), name and parameters (direction and type) with the
    SDK's declaration; an interface may stop early, never differ;
  - each enum member's value and each runtime class's default interface;
  - the IID widl derives for every parameterized interface (the event
    handlers) with the IID in the SDK's own generated header.

The SDK's IDL comes from the NuGet package Microsoft.Windows.SDK.CPP, fetched
with `dotnet restore` into a temporary folder (about 160 MB to download, some
900 MB unpacked) and removed afterwards, or read from --sdk-winrt DIR (the
package's c/Include/<version>/winrt folder). Nothing of the SDK is kept.

  python3 tools/check_winrt_idl.py [--sdk-winrt DIR] [IDL ...]
"""

import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

SDK_PACKAGE = "Microsoft.Windows.SDK.CPP"
SDK_VERSION = "10.0.28000.2957"
ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_IDLS = sorted((ROOT / "src/shell/win32/winrt").glob("*.idl"))
WINE_IDL_DIR = pathlib.Path("/usr/include/wine/wine/windows")

METHOD_KINDS = ("propget", "propput", "eventadd", "eventremove")


def strip_comments(text):
    text = text.replace("\r", "")
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)


def split_top(text, separator):
    """Splits at `separator` outside (), [], <> and {}."""
    parts, depth, current = [], 0, []
    for ch in text:
        if ch in "([<{":
            depth += 1
        elif ch in ")]>}":
            depth -= 1
        if ch == separator and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(ch)
    parts.append("".join(current))
    return [p.strip() for p in parts if p.strip()]


def take_attributes(text):
    """Leading [..] groups of `text` as one list of attribute strings, and the rest."""
    attributes = []
    text = text.lstrip()
    while text.startswith("["):
        depth = 0
        for i, ch in enumerate(text):
            depth += ch == "["
            depth -= ch == "]"
            if depth == 0:
                attributes += split_top(text[1:i], ",")
                text = text[i + 1:].lstrip()
                break
    return attributes, text


def parse_parameter(text):
    attributes, rest = take_attributes(text)
    direction = "+".join(a for a in ("in", "out", "retval") if a in attributes)
    match = re.match(r"(.*?)(\w+)$", rest.strip(), re.S)
    type_text = re.sub(r"\s+", "", match.group(1))
    return direction, type_text


def parse_method(text):
    attributes, rest = take_attributes(text)
    match = re.match(r"HRESULT\s+(\w+)\s*\((.*)\)\s*$", rest, re.S)
    if not match:
        raise ValueError("not a method: " + rest[:80])
    kind = next((a for a in attributes if a in METHOD_KINDS), "")
    parameters = tuple(parse_parameter(p) for p in split_top(match.group(2), ","))
    return kind, match.group(1), parameters


def attribute_value(attributes, name):
    for attribute in attributes:
        match = re.match(name + r"\s*\((.*)\)$", attribute, re.S)
        if match:
            return match.group(1).strip()
    return None


class Declarations:
    def __init__(self):
        self.interfaces = {}  # name -> (iid, [methods])
        self.enums = {}  # name -> {member: value}
        self.classes = {}  # name -> default interface


def parse_idl(text):
    """The interfaces, enums and runtime classes of one IDL file, by full name."""
    text = strip_comments(text)
    found = Declarations()
    namespaces = []  # (name, depth at which its brace closes)
    depth = 0
    position = 0
    pending_attributes = []
    token = re.compile(r"\s*(\[|namespace\s+([\w.]+)\s*\{|(interface|runtimeclass|enum|delegate|struct|apicontract"
                       r"|attribute)\s+([\w.]+)|declare\s*\{|import\s+\"[^\"]*\"\s*;|typedef[^;]*;|\{|\}\s*;?|;)")
    while position < len(text):
        match = token.match(text, position)
        if not match:
            position += 1
            continue
        word = match.group(1)
        if word == "[":
            attributes, rest = take_attributes(text[match.start(1):])
            pending_attributes += attributes
            position = len(text) - len(rest)
            continue
        position = match.end()
        if match.group(2):
            depth += 1
            namespaces.append((match.group(2), depth))
            pending_attributes = []
        elif match.group(3):
            kind, name = match.group(3), match.group(4)
            full = ".".join([n for n, _ in namespaces] + [name])
            after = text[position:]
            body_start = re.match(r"[^;{]*\{", after)
            if not body_start:  # a forward declaration
                position += after.index(";") + 1 if ";" in after else len(after)
                pending_attributes = []
                continue
            open_at = position + body_start.end() - 1
            close_at, level = open_at, 0
            for close_at in range(open_at, len(text)):
                level += text[close_at] == "{"
                level -= text[close_at] == "}"
                if level == 0:
                    break
            body = text[open_at + 1:close_at]
            if kind == "interface":
                iid = attribute_value(pending_attributes, "uuid")
                methods = [parse_method(m) for m in split_top(body, ";")]
                found.interfaces[full] = (iid.lower() if iid else None, methods)
            elif kind == "enum":
                members = {}
                for item in split_top(body, ","):
                    member, _, value = item.partition("=")
                    members[member.strip()] = int(value.strip(), 0)
                found.enums[full] = members
            elif kind == "runtimeclass":
                for item in split_top(body, ";"):
                    attributes, rest = take_attributes(item)
                    if "default" in attributes:
                        found.classes[full] = rest.replace("interface", "").strip()
                found.classes.setdefault(full, None)
            pending_attributes = []
            position = close_at + 1
        elif word.startswith("declare"):
            close_at = text.index("}", position)
            position = close_at + 1
        elif word.startswith("{"):
            depth += 1
        elif word.startswith("}"):
            if namespaces and namespaces[-1][1] == depth:
                namespaces.pop()
            depth -= 1
            pending_attributes = []
        else:
            pending_attributes = []
    return found


def fetch_sdk(folder):
    project = folder / "fetch.csproj"
    project.write_text(
        '<Project Sdk="Microsoft.NET.Sdk">\n'
        "  <PropertyGroup><TargetFramework>net8.0</TargetFramework></PropertyGroup>\n"
        f'  <ItemGroup><PackageDownload Include="{SDK_PACKAGE}" Version="[{SDK_VERSION}]" /></ItemGroup>\n'
        "</Project>\n")
    subprocess.run(["dotnet", "restore", str(project), "--packages", str(folder / "packages")],
                   check=True, stdout=subprocess.DEVNULL)
    found = sorted((folder / "packages").glob("microsoft.windows.sdk.cpp/*/c/Include/*/winrt"))
    if not found:
        sys.exit(f"check_winrt_idl: no winrt include folder in {SDK_PACKAGE} {SDK_VERSION}")
    return found[-1]


def sdk_file(winrt, namespace, extension):
    wanted = namespace.lower() + extension
    for candidate in winrt.iterdir():
        if candidate.name.lower() == wanted:
            return candidate
    return None


def parameterized_key(spelling):
    return re.sub(r"\s+", "", re.sub(r"\b(struct|enum)\s+", "", spelling))


def widl_parameterized_iids(idl, folder):
    """IIDs that widl writes for the parameterized interfaces of `idl`, by their C++ spelling."""
    header = folder / (idl.stem + ".h")
    subprocess.run(["widl", "--winrt", "-I", str(WINE_IDL_DIR), "-h", "-o", str(header), str(idl)], check=True)
    pattern = r'MIDL_INTERFACE\("([0-9a-fA-F-]+)"\)\s*\n\s*(I\w+<[^\n]*?>)\s*:[^:]'
    return {parameterized_key(m.group(2)): m.group(1).lower() for m in re.finditer(pattern, header.read_text())}


def sdk_parameterized_iids(header_text):
    pattern = r'__declspec\(uuid\("([0-9a-fA-F-]+)"\)\)\s*\n\s*(I\w+<[^\n]*?>)\s*:[^:]'
    return {parameterized_key(m.group(2)): m.group(1).lower() for m in re.finditer(pattern, header_text)}


def describe(method):
    kind, name, parameters = method
    return f"{kind + ' ' if kind else ''}{name}({', '.join(d + ' ' + t for d, t in parameters)})"


def check(idls, winrt, work):
    problems = []
    checked = 0
    for idl in idls:
        ours = parse_idl(idl.read_text())
        namespaces = sorted({name.rsplit(".", 1)[0] for name in
                             list(ours.interfaces) + list(ours.enums) + list(ours.classes)})
        theirs = Declarations()
        headers = ""
        for namespace in namespaces:
            idl_file = sdk_file(winrt, namespace, ".idl")
            if idl_file is None:
                problems.append(f"{namespace}: the SDK has no IDL for this namespace")
                continue
            parsed = parse_idl(idl_file.read_text(errors="replace"))
            theirs.interfaces.update(parsed.interfaces)
            theirs.enums.update(parsed.enums)
            theirs.classes.update(parsed.classes)
            header = sdk_file(winrt, namespace, ".h")
            if header is not None:
                headers += header.read_text(errors="replace")

        print(f"{idl.relative_to(ROOT) if idl.is_relative_to(ROOT) else idl}:")
        for name, (iid, methods) in sorted(ours.interfaces.items()):
            checked += 1
            if name not in theirs.interfaces:
                problems.append(f"{name}: not in the SDK")
                continue
            their_iid, their_methods = theirs.interfaces[name]
            verdict = []
            if iid != their_iid:
                problems.append(f"{name}: IID {iid}, the SDK says {their_iid}")
                verdict.append("IID MISMATCH")
            for place, method in enumerate(methods):
                if place >= len(their_methods):
                    problems.append(f"{name}: method {place + 3} {describe(method)} is beyond the SDK's last")
                    verdict.append("EXTRA METHOD")
                elif method != their_methods[place]:
                    problems.append(f"{name}: vtable slot {place + 6}: ours {describe(method)}, "
                                    f"the SDK's {describe(their_methods[place])}")
                    verdict.append("METHOD MISMATCH")
            print(f"  interface {name} {{{iid}}}: {'; '.join(verdict) or 'ok'}, "
                  f"{len(methods)} of {len(their_methods)} methods declared")
        for name, members in sorted(ours.enums.items()):
            checked += 1
            their_members = theirs.enums.get(name, {})
            wrong = [m for m, v in members.items() if their_members.get(m) != v]
            for member in wrong:
                problems.append(f"{name}.{member} = {members[member]}, the SDK says {their_members.get(member)}")
            print(f"  enum {name}: {'MISMATCH' if wrong else 'ok'}, {len(members)} members")
        for name, default in sorted(ours.classes.items()):
            checked += 1
            their_default = theirs.classes.get(name, "(no such class)")
            ok = default is None or default == their_default
            if not ok:
                problems.append(f"{name}: default interface {default}, the SDK says {their_default}")
            print(f"  runtimeclass {name}: {'ok' if ok else 'MISMATCH'}, default interface {default or '(none declared)'}")
        their_iids = sdk_parameterized_iids(headers)
        for mangled, iid in sorted(widl_parameterized_iids(idl, work).items()):
            if "Windows::UI::" in mangled or "Windows::Data::" in mangled or "DateTime" in mangled:
                checked += 1
                their_iid = their_iids.get(mangled)
                if their_iid is None:
                    problems.append(f"{mangled}: not in the SDK's headers")
                elif iid != their_iid:
                    problems.append(f"{mangled}: widl derives {iid}, the SDK says {their_iid}")
                print(f"  parameterized {mangled} {{{iid}}}: {'ok' if iid == their_iid else 'MISMATCH'}")
    return checked, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sdk-winrt", type=pathlib.Path, help="the SDK package's c/Include/<version>/winrt folder")
    parser.add_argument("idl", nargs="*", type=pathlib.Path, default=DEFAULT_IDLS)
    arguments = parser.parse_args()
    if shutil.which("widl") is None:
        sys.exit("check_winrt_idl: widl is missing: install Debian's wine64-tools")
    with tempfile.TemporaryDirectory(prefix="vanto-winrt-check.") as temporary:
        work = pathlib.Path(temporary)
        winrt = arguments.sdk_winrt or fetch_sdk(work)
        print(f"SDK IDL: {SDK_PACKAGE} {SDK_VERSION if arguments.sdk_winrt is None else '(given)'}, {winrt.name} "
              f"of {winrt.parent.name}")
        checked, problems = check([p.resolve() for p in arguments.idl], winrt, work)
    for problem in problems:
        print("MISMATCH: " + problem)
    print(f"{checked - len(problems)} passed, {len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
