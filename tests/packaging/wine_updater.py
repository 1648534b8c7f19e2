#!/usr/bin/env python3
"""The Windows updater under Wine against a real HTTPS server on 127.0.0.1 (tests/packaging/update_server.py,
throw-away authority and keys): 0.1.3 installed in a fresh prefix, then one check per case, each printed as the
updater logged it. Every refusal leaves 0.1.3 in place and nothing started; the last case takes 0.1.4, applies
it as the shell does at quit, and the uninstall entry and vanto.exe's version record then say 0.1.4.

    python3 tests/packaging/wine_updater.py <work folder> <port> <update probe.exe> <setup 0.1.3> <setup 0.1.4>
        <vanto.exe 0.1.4 ships>

<work folder> holds release.key and other.key (minisign, unencrypted), ca.der, and the server's folder
server/ (server.pem, server.key; files/ is filled here). Needs WINEPREFIX (a fresh folder) and a display.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

WORK = Path(sys.argv[1])
PORT = int(sys.argv[2])
PROBE, SETUP_OLD, SETUP_NEW, NEW_EXE = (Path(p) for p in sys.argv[3:7])
SERVER = WORK / "server"
FILES = SERVER / "files"
BASE = f"https://127.0.0.1:{PORT}"
IDENTIFIER = "app.vanto.desktop"
WINE = shutil.which("wine") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
PREFIX = Path(os.environ["WINEPREFIX"])
USER = subprocess.run(["id", "-un"], capture_output=True, text=True, check=True).stdout.strip()
LOCAL = PREFIX / "drive_c/users" / USER / "AppData/Local"
INSTDIR = LOCAL / "Programs/VANTO"
UPDATES = LOCAL / IDENTIFIER / "updates"
UNINSTALL_KEY = f"software\\microsoft\\windows\\currentversion\\uninstall\\{IDENTIFIER}"
POLICY_KEY = f"HKCU\\Software\\Policies\\{IDENTIFIER}"

checks = {"passed": 0, "failed": 0}


def check(condition, what, detail=""):
    checks["passed" if condition else "failed"] += 1
    print(("ok   " if condition else "FAIL ") + what + ("" if condition or not detail else f"\n     {detail}"))
    return condition


def settle():
    subprocess.run([WINESERVER, "-w"], timeout=300, check=False)


def wine(*args, timeout=300, output=None):
    # Output to a file, never a pipe: Wine's helper processes would hold a pipe open for the prefix's lifetime.
    with open(output or os.devnull, "w") as out:
        return subprocess.run([WINE, *map(str, args)], stdout=out, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode


def display_version():
    settle()
    text = (PREFIX / "user.reg").read_text(encoding="utf-8", errors="replace")
    current = None
    for line in text.splitlines():
        header = re.match(r"^\[(.*)\] \d+$", line)
        if header:
            current = header.group(1).replace("\\\\", "\\").lower()
        elif current == UNINSTALL_KEY and line.startswith('"DisplayVersion"='):
            return line.split("=", 1)[1].strip('"')
    return None


def running_display_version():
    """The entry's DisplayVersion as the running wineserver has it (user.reg is written later)."""
    out = WORK / "reg.out"
    wine("reg", "query", f"HKCU\\{UNINSTALL_KEY}", "/v", "DisplayVersion", output=out, timeout=60)
    found = re.search(r"DisplayVersion\s+REG_SZ\s+(\S+)", out.read_text(errors="replace"))
    return found.group(1) if found else None


def product_version(exe):
    """ProductVersion of the executable's version record (UTF-16 strings of its VS_VERSIONINFO)."""
    data = exe.read_bytes()
    found = re.search("ProductVersion\0".encode("utf-16-le") + rb"(?:\0\0)*((?:[0-9.]\0)+)", data)
    return found.group(1).decode("utf-16-le") if found else None


def sign(manifest, key="release.key"):
    subprocess.run(["minisign", "-S", "-s", WORK / key, "-m", manifest, "-x", f"{manifest}.minisig",
                    "-t", f"file:{manifest.name}"], check=True, stdout=subprocess.DEVNULL)


def serve(version="0.1.4", sequence=10, url=None, released=None, days=30, minimum="0.1.0", key="release.key",
          installer=None, mode="normal", pad=0, after=None):
    """Puts one release on the server: the installer, its manifest and the manifest's signature."""
    shutil.rmtree(FILES, ignore_errors=True)
    FILES.mkdir(parents=True)
    body = (installer or SETUP_NEW).read_bytes()
    (FILES / f"VANTO-{version}-setup-x64.exe").write_bytes(body)
    now = int(time.time())
    released = released if released is not None else now - 3600
    manifest = {
        "version": version, "sequence": sequence,
        "released": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(released)),
        "expires": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(released + int(days * 86400))),
        "url": url or f"{BASE}/desktop/VANTO-{version}-setup-x64.exe",
        "size": len(body), "sha256": hashlib.sha256(body).hexdigest(),
        "minimum_version": minimum, "rollout": 100,
    }
    path = FILES / "stable.json"
    path.write_text(json.dumps(manifest, indent=2) + "\n" + " " * pad)
    sign(path, key)
    if after:
        after()
    (SERVER / "mode").write_text(mode)


def flip(path, offset):
    data = bytearray(path.read_bytes())
    data[offset] ^= 0x01
    path.write_bytes(bytes(data))


def run_check(*extra):
    out = WORK / "probe.out"
    requests_before = (SERVER / "requests").read_text() if (SERVER / "requests").exists() else ""
    started = time.monotonic()
    status = wine(PROBE, "check", *extra, output=out, timeout=200)
    elapsed = time.monotonic() - started
    text = out.read_text(errors="replace")
    requests = (SERVER / "requests").read_text()[len(requests_before):] if (SERVER / "requests").exists() else ""
    return status, text, elapsed, requests


def refused(name, expected, **release):
    print(f"---- {name}")
    serve(**release)
    status, text, elapsed, _ = run_check()
    for line in text.splitlines():
        print(f"     | {line}")
    check(status == 0 and expected in text and "not ready" in text, f"{name}: refused ({expected})", text)
    check(display_version() == "0.1.3", f"{name}: 0.1.3 stays installed", display_version())
    return elapsed


def main():
    print("---- a fresh prefix trusts the throw-away authority (this prefix only)")
    wine("wineboot", "--init")
    settle()
    check(wine(PROBE, "trust", WORK / "ca.der") == 0, "the authority is in the prefix's root store")
    print("---- 0.1.3 installed")
    check(wine(SETUP_OLD, "/S") == 0, "the 0.1.3 setup ran")
    settle()
    check(display_version() == "0.1.3", "the uninstall entry says 0.1.3", display_version())
    check(product_version(INSTDIR / "vanto.exe") == "0.1.3", "vanto.exe's version record says 0.1.3")

    not_signed = "refused: the manifest is not signed by an accepted key"
    refused("a manifest signed by another key", not_signed, key="other.key")
    refused("one byte changed in the manifest", not_signed, after=lambda: flip(FILES / "stable.json", 20))
    refused("one byte changed in the signature", not_signed,
            after=lambda: flip(FILES / "stable.json.minisig", (FILES / "stable.json.minisig").read_bytes().index(b"\n") + 20))
    refused("one byte changed in the installer", "the installer's SHA-256 is not the manifest's",
            after=lambda: flip(FILES / "VANTO-0.1.4-setup-x64.exe", 5000))
    check(not (UPDATES / "VANTO-0.1.4-setup-x64.exe").exists(), "the changed installer was not kept")
    refused("a lower version", "refused: the offered version is not newer than the running one", version="0.1.2")
    refused("an equal version", "refused: the offered version is not newer than the running one", version="0.1.3")
    refused("an expired manifest", "refused: the manifest has expired", released=int(time.time()) - 3 * 86400, days=1)
    refused("an http URL", "refused: the installer is not on an allowed https host",
            url=f"http://127.0.0.1:{PORT}/desktop/VANTO-0.1.4-setup-x64.exe")
    refused("a host not allowed", "refused: the installer is not on an allowed https host",
            url=f"https://localhost:{PORT}/desktop/VANTO-0.1.4-setup-x64.exe")
    refused("a 10 MiB manifest", "no manifest: the answer is larger than 65536 bytes", pad=10 * 1024 * 1024)
    refused("a truncated download", "the download failed: the transfer broke off", mode="truncate")
    check(not (UPDATES / "VANTO-0.1.4-setup-x64.exe").exists(), "the cut-off download was not kept")
    elapsed = refused("a server that accepts and never answers", "no manifest: no answer from the update server",
                      mode="hang")
    check(elapsed < 60, f"the check gave up within its limit ({elapsed:.0f} s)")

    print("---- the policy value set")
    subprocess.run([WINE, "reg", "add", POLICY_KEY, "/v", "UpdatesEnabled", "/t", "REG_DWORD", "/d", "0", "/f"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    settle()
    serve()
    status, text, _, requests = run_check()
    for line in text.splitlines():
        print(f"     | {line}")
    check("update check: turned off by policy" in text and "not ready" in text and requests == "",
          "the policy value set: no check, no request", text + requests)
    subprocess.run([WINE, "reg", "delete", POLICY_KEY, "/f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)
    settle()

    print("---- a replayed older manifest, after sequence 11 was accepted")
    serve(sequence=11)
    status, text, _, _ = run_check()
    check("ready 0.1.4" in text, "sequence 11 is taken (and left unapplied)", text)
    refused("a replayed older manifest", "refused: the manifest is older than one already accepted", sequence=10)

    print("---- 0.1.4 checked, fetched and applied at quit")
    # An installer of a version long gone and a download cut off half-way: the check removes both.
    stale = [UPDATES / "VANTO-0.1.2-setup-x64.exe", UPDATES / "VANTO-0.1.1-setup-x64.exe.partial"]
    for path in stale:
        path.write_bytes(b"left over")
    serve(sequence=11)
    status, text, _, requests = run_check("apply")
    for line in text.splitlines():
        print(f"     | {line}")
    check("ready 0.1.4" in text and "installer started" in text, "0.1.4 is ready and its installer started", text)
    check(not any(path.exists() for path in stale) and (UPDATES / "VANTO-0.1.3-setup-x64.exe").exists(),
          "the old installer and the cut-off download are removed, the running version's stays")
    agents = set(re.findall(r"User-Agent: (.*)", requests))
    check(agents == {"VANTO/0.1.3 (Windows; x64)"}, "the requests name only product, version, platform, processor",
          requests)
    names = set(re.findall(r"^  ([A-Za-z-]+):", requests, re.M))
    check(names <= {"User-Agent", "Host"}, f"no header beyond Host and User-Agent ({sorted(names)})", requests)
    settle()
    for _ in range(60):
        if display_version() == "0.1.4":
            break
        time.sleep(1)
    check(display_version() == "0.1.4", "the uninstall entry says 0.1.4", display_version())
    check(product_version(INSTDIR / "vanto.exe") == "0.1.4", "vanto.exe's version record says 0.1.4",
          product_version(INSTDIR / "vanto.exe"))
    check((INSTDIR / "vanto.exe").read_bytes() == NEW_EXE.read_bytes(), "vanto.exe is the build 0.1.4 ships")

    print("---- the rollback: 0.1.4 fails to start three times in a row (no display: its fatal path)")
    check((UPDATES / "VANTO-0.1.3-setup-x64.exe").read_bytes() == SETUP_OLD.read_bytes(),
          "the 0.1.3 installer is kept in updates\\")
    no_display = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    for start in range(1, 4):
        status = subprocess.run([WINE, INSTDIR / "vanto.exe"], env=no_display, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=120).returncode
        settle()
        state = (LOCAL / IDENTIFIER / "state").read_text()
        check(status != 0 and f"update.failed_starts={start}" in state, f"failed start {start} is counted", state)
    print("---- the next start goes back to 0.1.3")
    start = subprocess.Popen([WINE, INSTDIR / "vanto.exe"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        status = start.wait(timeout=60)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "the fourth start hands over to the 0.1.3 installer and ends", status)
    # The installer starts the shell again when it is done, which waits at the missing-runtime dialog
    # here: the entry is read from the running registry, then the prefix is ended.
    for _ in range(90):
        if running_display_version() == "0.1.3":
            break
        time.sleep(1)
    subprocess.run([WINESERVER, "-k"], check=False)
    settle()
    check(display_version() == "0.1.3", "the uninstall entry says 0.1.3 again", display_version())
    check(product_version(INSTDIR / "vanto.exe") == "0.1.3", "vanto.exe's version record says 0.1.3 again")
    state = (LOCAL / IDENTIFIER / "state").read_text()
    check("update.withdrawn=0.1.4" in state, "0.1.4 is withdrawn on this install", state)
    refused("0.1.4 offered again after going back", "refused: the offered version was rolled back on this install",
            sequence=12)

    print(f"updater checks: {checks['passed']} passed, {checks['failed']} failed")
    return 1 if checks["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
