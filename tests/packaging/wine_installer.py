#!/usr/bin/env python3
"""The Windows installer under Wine, in a fresh prefix: a silent install of the previous version (files,
Start-menu shortcut and its AppUserModelID, registry values byte for byte as Wine stores them), an
upgrade to this version refused while the shell runs and done once it has ended (one entry), the
installed shell's own start, and silent uninstalls that keep or remove the link scheme and the saved
data exactly as they should, with a reinstall between them.

    python3 tests/packaging/wine_installer.py <setup.exe> <shipped vanto.exe> <instance probe.exe> \
        <activator CLSID> <previous version's setup.exe> <the vanto.exe it carries>

Needs WINEPREFIX (a fresh folder), a display (xvfb-run) and wine on the PATH or in /usr/lib/wine.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
IDENTIFIER = "app.vanto.desktop"
WINE = shutil.which("wine") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
PREFIX = Path(os.environ["WINEPREFIX"])
USER = subprocess.run(["id", "-un"], capture_output=True, text=True, check=True).stdout.strip()
LOCAL = PREFIX / "drive_c/users" / USER / "AppData/Local"
INSTDIR = LOCAL / "Programs/VANTO"
WIN_INSTDIR = f"C:\\users\\{USER}\\AppData\\Local\\Programs\\VANTO"
SHORTCUT = PREFIX / "drive_c/users" / USER / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/VANTO.lnk"
UNINSTALL_KEY = f"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{IDENTIFIER}"
IDENTITY_KEY = f"Software\\Classes\\AppUserModelId\\{IDENTIFIER}"
SCHEME_KEY = "Software\\Classes\\vanto"
# The toast activator's class, as the build derived it (the installer and vanto.exe both name it).
ACTIVATOR_CLSID = sys.argv[4] if len(sys.argv) > 4 else ""
ACTIVATOR_KEY = f"Software\\Classes\\CLSID\\{ACTIVATOR_CLSID}"

checks = {"passed": 0, "failed": 0}


def check(condition, what, detail=""):
    if condition:
        checks["passed"] += 1
        print(f"ok   {what}")
    else:
        checks["failed"] += 1
        print(f"FAIL {what}" + (f"\n     {detail}" if detail else ""))
    return condition


def wine(*args, timeout=300):
    # No pipes: the helper processes Wine starts on the way would hold them open for the prefix's lifetime.
    return subprocess.run([WINE, *map(str, args)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout).returncode


def settle():
    """Waits until every process of the prefix has ended and the registry is on disk."""
    subprocess.run([WINESERVER, "-w"], timeout=300, check=False)


# -- the registry as Wine keeps it: user.reg, one [key] then "name"=data lines -------------------------

def user_registry():
    settle()
    text = (PREFIX / "user.reg").read_text(encoding="utf-8", errors="replace")
    keys = {}
    current = None
    for line in text.splitlines():
        header = re.match(r"^\[(.*)\] \d+$", line)
        if header:
            current = keys.setdefault(header.group(1).replace("\\\\", "\\").lower(), {})
        elif current is not None and line.startswith('"'):
            name, _, data = line.partition("=")
            current[name] = data
        elif current is not None and line.startswith("@="):
            current["@"] = line[2:]
    return keys


def key_values(key):
    return user_registry().get(key.lower())


def reg_text(value):
    """A REG_SZ as user.reg writes it."""
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reg_expand_text(value):
    return "str(2):" + reg_text(value)


# -- the shortcut: [MS-SHLLINK] header, ID list, LinkInfo and the extra data blocks ------------------------

def read_shortcut(path):
    data = path.read_bytes()
    info = {"target": None, "app_id": None, "toast_activator": None}
    if struct.unpack_from("<I", data, 0)[0] != 0x4C:
        return info
    flags = struct.unpack_from("<I", data, 20)[0]
    offset = 0x4C
    if flags & 0x01:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if flags & 0x02:  # HasLinkInfo
        size, header_size, info_flags, _, base_offset = struct.unpack_from("<IIIII", data, offset)
        if info_flags & 0x01:
            if header_size >= 0x24:
                unicode_offset = struct.unpack_from("<I", data, offset + 0x1C)[0]
                end = data.index(b"\0\0", offset + unicode_offset)
                end += (end - offset - unicode_offset) % 2
                info["target"] = data[offset + unicode_offset:end].decode("utf-16-le")
            else:
                start = offset + base_offset
                info["target"] = data[start:data.index(b"\0", start)].decode("latin-1")
        offset += size
    for flag in (0x04, 0x08, 0x10, 0x20, 0x40):  # name, relative path, working dir, arguments, icon
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2 + count * (2 if flags & 0x80 else 1)
    while offset + 8 <= len(data):
        size, signature = struct.unpack_from("<II", data, offset)
        if size < 4:
            break
        if signature == 0xA0000009:  # PropertyStoreDataBlock
            values = app_user_model_properties(data[offset + 8:offset + size])
            kind, value = values.get(5, (None, None))  # System.AppUserModel.ID
            if kind == 0x1F:  # VT_LPWSTR
                length = struct.unpack_from("<I", value, 0)[0]
                info["app_id"] = value[4:4 + 2 * length].decode("utf-16-le").rstrip("\0")
            kind, value = values.get(26, (None, None))  # System.AppUserModel.ToastActivatorCLSID
            if kind == 0x48 and len(value) >= 16:  # VT_CLSID
                info["toast_activator"] = "{" + str(uuid.UUID(bytes_le=bytes(value[:16]))).upper() + "}"
        offset += size
    return info


# [MS-PROPSTORE]: serialized property storages, each a size, "1SPS", its format ID and its values (size, ID,
# a reserved byte, then the typed value: its type, two bytes of padding, the value itself).
APP_USER_MODEL = uuid.UUID("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3")


def app_user_model_properties(store):
    values = {}
    at = 0
    while at + 24 <= len(store):
        storage_size, version = struct.unpack_from("<II", store, at)
        if storage_size == 0 or at + storage_size > len(store):
            break
        if version == 0x53505331 and uuid.UUID(bytes_le=bytes(store[at + 8:at + 24])) == APP_USER_MODEL:
            value = at + 24
            while value + 4 <= at + storage_size:
                value_size = struct.unpack_from("<I", store, value)[0]
                if value_size < 13:
                    break
                ident, kind = struct.unpack_from("<I1xH", store, value + 4)
                values[ident] = (kind, store[value + 13:value + value_size])
                value += value_size
        at += storage_size
    return values


# -- the steps -------------------------------------------------------------------------------------------

def install(setup, *extra):
    status = wine(setup, "/S", *extra)
    settle()
    return status


def quiet_uninstall(*extra):
    """Runs the uninstaller the way the entry's QuietUninstallString says."""
    values = key_values(UNINSTALL_KEY) or {}
    quiet = values.get('"QuietUninstallString"', "")
    match = re.fullmatch(r'"\\"(.*)\\" /S"', quiet)
    if not check(match is not None, "the entry names a quiet uninstall", quiet):
        return None
    program = match.group(1).replace("\\\\", "\\")
    status = wine(program, "/S", *extra)
    settle()  # the uninstaller goes on from a copy of itself in the temporary folder
    return status


def expected_uninstall_values(size_kb, version):
    exe = f"{WIN_INSTDIR}\\vanto.exe"
    uninstaller = f"{WIN_INSTDIR}\\uninstall.exe"
    return {
        '"DisplayName"': reg_text("VANTO"),
        '"DisplayVersion"': reg_text(version),
        '"Publisher"': reg_text("VANTO"),
        '"DisplayIcon"': reg_text(f"{exe},0"),
        '"InstallLocation"': reg_text(WIN_INSTDIR),
        '"URLInfoAbout"': reg_text("https://vanto.app"),
        '"UninstallString"': reg_text(f'"{uninstaller}"'),
        '"QuietUninstallString"': reg_text(f'"{uninstaller}" /S'),
        '"NoModify"': "dword:00000001",
        '"NoRepair"': "dword:00000001",
        '"EstimatedSize"': f"dword:{size_kb:08x}",
    }


def check_installed(shipped_exe, version):
    files = sorted(p.name for p in INSTDIR.iterdir()) if INSTDIR.is_dir() else []
    check(files == ["uninstall.exe", "vanto.exe", "vanto.png"], "the program folder holds the three files", files)
    check(INSTDIR.joinpath("vanto.exe").read_bytes() == Path(shipped_exe).read_bytes(),
          f"vanto.exe is the build that version {version} ships")
    check(INSTDIR.joinpath("vanto.png").read_bytes() == (ROOT / "icons/128x128.png").read_bytes(),
          "vanto.png is the 128 px icon")

    link = read_shortcut(SHORTCUT) if SHORTCUT.exists() else {}
    check(link.get("target") == f"{WIN_INSTDIR}\\vanto.exe", "the Start-menu shortcut VANTO starts vanto.exe",
          link)
    # Wine saves no property store of its own; the installer's identity step then writes the block itself.
    check(link.get("app_id") == IDENTIFIER, "the shortcut carries the AppUserModelID", link)
    check(ACTIVATOR_CLSID != "" and link.get("toast_activator") == ACTIVATOR_CLSID.upper(),
          "the shortcut names the toast activator's class", f"{link}\n     expected {ACTIVATOR_CLSID}")

    # GetSize adds up the folder in bytes and gives whole kilobytes.
    size_kb = sum(p.stat().st_size for p in INSTDIR.iterdir()) // 1024
    values = key_values(UNINSTALL_KEY)
    expected = expected_uninstall_values(size_kb, version)
    check(values == expected, "the uninstall entry's values, byte for byte", f"{values}\n     expected {expected}")
    identity = key_values(IDENTITY_KEY)
    check(identity == {'"DisplayName"': reg_expand_text("VANTO"),
                       '"IconUri"': reg_expand_text(f"{WIN_INSTDIR}\\vanto.png"),
                       '"CustomActivator"': reg_text(ACTIVATOR_CLSID)},
          "the application identity's display name, icon and toast activator", identity)
    check_activator("the toast activator starts the installed vanto.exe")
    entries = [key for key, vals in user_registry().items()
               if key.startswith("software\\microsoft\\windows\\currentversion\\uninstall\\")
               and vals.get('"DisplayName"') == reg_text("VANTO")]
    check(entries == [UNINSTALL_KEY.lower()], "one uninstall entry named VANTO", entries)


def check_activator(what):
    server = (key_values(ACTIVATOR_KEY + "\\LocalServer32") or {}).get("@")
    check(server == reg_text(f'"{WIN_INSTDIR}\\vanto.exe" -ToastActivated'), what, server)


def check_removed(data_kept):
    left = sorted(str(p.relative_to(INSTDIR)) for p in INSTDIR.rglob("*")) if INSTDIR.exists() else []
    if data_kept:
        check(left == ["vanto.exe.WebView2", "vanto.exe.WebView2/Local State"],
              "only the web view's data is left in the program folder", left)
    else:
        check(not INSTDIR.exists(), "the program folder is gone", left)
    check(not SHORTCUT.exists(), "the Start-menu shortcut is gone")
    registry = user_registry()
    check(UNINSTALL_KEY.lower() not in registry, "the uninstall entry is gone")
    check(IDENTITY_KEY.lower() not in registry, "the application identity is gone")
    check(not any(key.startswith(ACTIVATOR_KEY.lower()) for key in registry), "the toast activator's class is gone")
    check((LOCAL / IDENTIFIER / "EBWebView/Local State").exists() == data_kept,
          "the web view's profile is " + ("kept" if data_kept else "removed"))


def plant_saved_data():
    for folder in (LOCAL / IDENTIFIER / "EBWebView", INSTDIR / "vanto.exe.WebView2"):
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "Local State").write_text("{}")


def set_scheme_command(command):
    subprocess.run([WINE, "reg", "add", f"HKCU\\{SCHEME_KEY}\\shell\\open\\command", "/ve", "/d", command, "/f"],
                   capture_output=True, check=True)
    settle()


def wait_for_window(title, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True).returncode == 0:
            return True
        time.sleep(0.5)
    return False


def main():
    setup, shipped_exe, probe = sys.argv[1:4]
    previous_setup, previous_exe = sys.argv[5:7]
    if not re.fullmatch(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}", ACTIVATOR_CLSID):
        print(f"wine installer: no toast activator class ID given ({ACTIVATOR_CLSID!r})")
        return 1
    version = re.search(r"VANTO-([0-9.]+)-setup", Path(setup).name).group(1)
    previous_version = re.search(r"VANTO-([0-9.]+)-setup", Path(previous_setup).name).group(1)
    subprocess.run([WINE, "wineboot", "--init"], capture_output=True, timeout=300)
    settle()
    keys_before = set(user_registry())

    print(f"---- silent install of version {previous_version} into a fresh prefix")
    check(install(previous_setup) == 0, "the silent install ends with status 0")
    check_installed(previous_exe, previous_version)

    print(f"---- an upgrade to {version} while the shell runs, then without it")
    # The stand-in holds the shell's instance objects and shows a window titled "vanto-probe".
    record = PREFIX / "drive_c/probe-record.txt"
    running = subprocess.Popen([WINE, probe, "host", IDENTIFIER, "C:\\probe-record.txt"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_window("vanto-probe", 120)
    before = INSTDIR.joinpath("vanto.exe").stat().st_mtime_ns
    # No settling here: the prefix stays busy while the stand-in runs.
    check(running.poll() is None and wine(setup, "/S") == 2,
          "a silent install while VANTO runs gives up with status 2")
    check(INSTDIR.joinpath("vanto.exe").stat().st_mtime_ns == before, "and leaves the program as it was")
    running.send_signal(signal.SIGTERM)
    running.wait(timeout=30)
    settle()
    record.unlink(missing_ok=True)
    check(install(setup) == 0, "installing again once VANTO has ended succeeds")
    check_installed(shipped_exe, version)

    print("---- the installed shell's own start")
    # Wine has no WebView2 Runtime: the shell says so in its error dialog. The link scheme is written
    # once the window stands; its registration is tested directly in the Win32 tests.
    log = PREFIX / "shell-output.txt"
    with open(log, "wb") as output_file:
        shell = subprocess.Popen([WINE, INSTDIR / "vanto.exe"], stdout=output_file, stderr=subprocess.STDOUT)
        shown = wait_for_window("Error", 60)
        if shown:  # its OK button, as a user would
            subprocess.run(["xdotool", "search", "--name", "^Error$", "windowfocus", "--sync", "key", "Return"],
                           capture_output=True)
        try:
            shell.wait(timeout=60)
        except subprocess.TimeoutExpired:
            shell.kill()
            shell.wait()
    settle()
    output = log.read_bytes().decode(errors="replace")
    check(shown and shell.returncode not in (0, None) and "could not find the WebView2 runtime" in output,
          "the installed vanto.exe starts, shows the missing runtime and ends with an error status",
          f"dialog shown: {shown}, status {shell.returncode}, output {output.strip()[-300:]!r}")
    log.unlink()

    print("---- silent uninstall: the scheme of another VANTO and the saved data stay")
    set_scheme_command("\"C:\\Other place\\vanto.exe\" \"%1\"")
    plant_saved_data()
    check(quiet_uninstall() == 0, "the silent uninstall ends with status 0")
    check_removed(data_kept=True)
    check((key_values(SCHEME_KEY + "\\shell\\open\\command") or {}).get("@")
          == reg_text("\"C:\\Other place\\vanto.exe\" \"%1\""), "another installation's link scheme stays")

    print("---- silent uninstall with /REMOVEDATA: this installation's scheme and the data go")
    check(install(setup) == 0, "the reinstall ends with status 0")
    set_scheme_command(f'"{WIN_INSTDIR.upper()}\\VANTO.EXE" "%1"')
    subprocess.run([WINE, "reg", "add", f"HKCU\\{SCHEME_KEY}", "/v", "URL Protocol", "/d", "", "/f"],
                   capture_output=True, check=True)
    plant_saved_data()
    check(quiet_uninstall("/REMOVEDATA") == 0, "the silent uninstall ends with status 0")
    check_removed(data_kept=False)
    check(not (LOCAL / IDENTIFIER).exists(), "the web view's profile folder is gone")
    registry = user_registry()
    check(SCHEME_KEY.lower() not in registry and SCHEME_KEY.lower() + "\\shell\\open\\command" not in registry,
          "this installation's link scheme is gone")
    # Windows always has HKCU\Software\Classes; a fresh Wine prefix has not, and the installer's keys
    # below it bring it in. The uninstaller leaves that key alone.
    added = sorted(set(registry) - keys_before - {"software\\classes"})
    check(added == [], "no registry key is left that was not there before the first install", added)

    print(f"wine installer: {checks['passed']} passed, {checks['failed']} failed")
    return 1 if checks["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
