#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (tests/fuzz/corpus/<target>/) from the
conformance data in tests/data and the cases of the unit tests.

Run from the repository root; the corpora are committed, so this is only run
again when the data or the targets' input layouts change."""

import hashlib
import json
import pathlib
import re
import shutil
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "tests" / "data"
OUT = ROOT / "tests" / "fuzz" / "corpus"
MAX_SEEDS = 250  # per target: enough to reach every branch the data reaches, small to commit


def spread(items, limit=MAX_SEEDS):
    """At most `limit` items, taken evenly across the list."""
    items = list(dict.fromkeys(items))
    if len(items) <= limit:
        return items
    step = len(items) / limit
    return [items[int(i * step)] for i in range(limit)]


def write(target, seeds):
    folder = OUT / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for seed in spread(seeds):
        if isinstance(seed, str):
            seed = seed.encode("utf-8", "surrogatepass")
        (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)


def url_cases():
    return [c for c in json.loads((DATA / "urltestdata.json").read_text()) if isinstance(c, dict)]


def url_seeds():
    seeds = []
    for case in url_cases():
        if case.get("base"):
            seeds.append(b"\x04" + case["base"].encode("utf-8", "surrogatepass") + b"\0" +
                         case["input"].encode("utf-8", "surrogatepass"))
        else:
            seeds.append(b"\x00" + case["input"].encode("utf-8", "surrogatepass"))
    for case in json.loads((DATA / "toascii.json").read_text()):
        if isinstance(case, dict):
            seeds.append(b"\x00https://" + case["input"].encode("utf-8", "surrogatepass") + b"/")
    seeds += [b"\x01../x?y#z", b"\x02?code=1", b"\x03C|/y"]
    return seeds


def form_seeds():
    seeds = ["code=abc&code=def", "a+b=c%20d&&=&x", "%FF=%e2%82%ac&%zz", "next=%2Fbilling%3Ftab%3D1"]
    for case in url_cases():
        search = case.get("search")
        if search:
            seeds.append(search[1:])
    return seeds


def json_seeds():
    seeds = ['{"options":{"id":42,"title":"T","body":"B"}}', '[1,-0,2.5e-3,1E400]', '"\\ud83d\\ude00\\u0000"',
             '{"a":[true,false,null,{}],"b":"\\"\\\\/\\b\\f\\n\\r\\t"}', "[" * 70 + "]" * 70, " 0 "]
    for case in json.loads((DATA / "urlpatterntestdata.json").read_text()):
        if isinstance(case, dict):
            seeds.append(json.dumps(case, ensure_ascii=False))
    return seeds


def url_pattern_seeds():
    seeds = ["https://vanto.app/*", "https://*.example.com/a/*/b*c\0\0https://x.y.example.com/a/1/b/2/bxc/bc"]
    for case in json.loads((DATA / "urlpatterntestdata.json").read_text()):
        if not isinstance(case, dict):
            continue
        pattern = case.get("pattern", [])
        if not pattern or not isinstance(pattern[0], str):
            continue
        base = pattern[1] if len(pattern) > 1 and isinstance(pattern[1], str) else ""
        inputs = case.get("inputs", [])
        seed = pattern[0] + "\0" + base
        if inputs and isinstance(inputs[0], str):
            seed += "\0" + inputs[0]
        seeds.append(seed)
    return seeds


def glob_seeds():
    return ["main\0main", "*\0any/thing", "https://*\0https://vanto.app/app?x=1#y", "a*b*c\0a/x/b/y/c",
            "[a-z]?\\*\0b!*", "[!0-9]x\0ax", "[]]\0]", "caf\u00e9?\0caf\u00e9\u20ac", "\\\0\\", "[\0[",
            "mailto:*\0mailto:someone@example.com", "*a*a*a*a*b\0" + "a" * 40, "\0\xff"]


def semver_seeds():
    text = (ROOT / "tests" / "web" / "semver_test.cpp").read_text()
    return [s.encode().decode("unicode_escape") for s in re.findall(r'"((?:[^"\\]|\\.)*)"', text)]


def brotli_seeds():
    seeds = []
    for text in [b"", b"Loading VANTO\xe2\x80\xa6", b"vanto;" * 2000, (ROOT / "fallback" / "index.html").read_bytes()]:
        for quality in ("0", "5", "11"):
            seeds.append(subprocess.run(["brotli", "-c", "-q", quality], input=text, capture_output=True,
                                        check=True).stdout)
    return seeds


def handover_seeds():
    # First byte: 0 the current kind, 1 the older '|' kind, 2 another kind.
    return [b"\x00C:\\Users\\u\0C:\\vanto.exe\0vanto://auth?code=abc", b"\x00", b"\x00C:\\dir\0",
            b"\x00a\xff\0\xe2\x82z\0\xf0\x9f\x98", b"\x01C:\\dir|C:\\vanto.exe|vanto://auth?code=abc",
            b"\x01C:\\dir|C:\\vanto.exe\0|ignored", b"\x02C:\\dir", b"\x00\xc0\xaf\0\xed\xa0\x80"]


def launch_link_seeds():
    seeds = ["C:\\vanto.exe\0vanto://auth?code=abcdefghijklmnopqrst", "vanto\0VANTO://x", "p\0vanto:opaque",
             "p\0one\0vanto://auth?code=x", "p", "p\0https://vanto.app/"]
    seeds += ["p\0" + c["input"] for c in url_cases()[:80] if not c.get("base")]
    return seeds


def sign_in_seeds():
    code = "AbCdEfGhIjKlMnOpQrSt-_0123456789"
    return ["vanto://auth?code=" + code, "vanto://auth/path?code=" + code + "\x01/billing?tab=1",
            "vanto://AUTH?code=" + code, "vanto://auth?x=1&code=%41" + code + "&code=zz",
            "vanto://auth?code=" + "a" * 19 + "\0vanto://auth?code=" + code,
            "vanto://auth?code=" + code + "\x01/\"quote\\back\nline\u2028",
            "https://auth?code=" + code, "vanto://auth?code=" + "b" * 129]


def open_link_seeds():
    links = ["vanto://open/inbox/42?tab=files", "vanto://open/inbox/42?tab=files#m3", "VANTO://open/settings",
             "vanto://open", "vanto://open/", "vanto://open//evil.example/", "vanto://open/%2F%2Fevil.example",
             "vanto://open/%252F%252Fevil.example", "vanto://open/..%5C..", "vanto://open/\\evil.example",
             "vanto://open/%09/evil.example", "vanto://open/\t/evil.example", "vanto://open/%2e%2e/%2e%2e//x",
             "vanto://open/x?q=%0A", "vanto://open/x?q=a\\b#f", "vanto://open/\"quote\u2028", "vanto://OPEN/x",
             "vanto://auth?code=AbCdEfGhIjKlMnOpQrSt", "https://open/x", "vanto://open/" + "a" * 2048]
    # The bare paths the rule judges, as the sign-in's next page gives them.
    paths = ["/", "/billing", "//evil.example/", "/\\evil.example", "/%5Cevil.example", "/%09/x", "/a%2Fb",
             "/%25252Fx", "/x?to=//evil.example#f", "https://evil.example/"]
    return links + paths


def update_manifest_seeds():
    # First byte: 0 a manifest the target signs itself, 1 a manifest, NUL, a signature file as received.
    text = (ROOT / "tests" / "update" / "update_decision_test.cpp").read_text()
    base = {"version": "0.1.4", "sequence": 7, "released": "2027-01-04T12:00:00Z",
            "expires": "2027-02-04T12:00:00Z", "url": "https://vanto.app/desktop/VANTO-0.1.4-setup-x64.exe",
            "size": 1024, "sha256": "a" * 64, "minimum_version": "0.1.0", "rollout": 100}
    variants = [dict(base)]
    # Each field value the decision's table tries, in a manifest of its own.
    for name, value in re.findall(r'\{\.(\w+) = ("[^"]*"|\d+)\}', text):
        variant = dict(base)
        variant[name] = json.loads(value)
        variants.append(variant)
    variant = dict(base)
    del variant["sha256"]
    variants.append(variant)
    seeds = [b"\x00" + json.dumps(v).encode() for v in variants]
    seeds += [b"\x00" + json.dumps(v, indent=1).encode() for v in variants[:3]]
    signature = ("untrusted comment: fuzz\nRWSlpaWlpaWlpQ" + "A" * 86 + "==\ntrusted comment: fuzz\n" +
                 "A" * 86 + "==\n")
    seeds += [b"\x01" + json.dumps(base).encode() + b"\0" + signature.encode(), b"\x01{}\0", b"\x01{}"]
    return seeds


def commands_seeds():
    calls = [
        ("plugin:event|listen", '{"event":"vanto:note-click","handler":7}'),
        ("plugin:event|unlisten", '{"event":"vanto:note-click","eventId":1}'),
        ("plugin:notification|is_permission_granted", "{}"),
        ("plugin:notification|notify", '{"options":{"id":42,"title":"Title","body":"Body"}}'),
        ("plugin:notification|permission_state", ""),
        ("plugin:notification|request_permission", "{}"),
        ("plugin:opener|open_url", '{"url":"https://example.com/"}'),
        ("plugin:opener|open_url", '{"url":"file:///etc/passwd"}'),
        ("plugin:opener|open_url", '{"url":"tel:123","with":"sh"}'),
        ("plugin:window|close", "{}"),
        ("plugin:window|internal_toggle_maximize", "{}"),
        ("plugin:window|is_maximized", '{"label":"other"}'),
        ("plugin:window|minimize", "{}"),
        ("plugin:window|start_dragging", "{}"),
        ("plugin:window|toggle_maximize", "{}"),
        ("plugin:__VANTO_CHANNEL__|fetch", "{}"),
        ("plugin:window|set_title", '{"value":"x"}'),
        ("sign_in", "{}"),
    ]
    seeds = []
    for selector in range(5):
        for command, args in calls:
            page = "https://evil.example/" if selector == 2 else "/app?x#y"
            seeds.append(bytes([selector]) + (command + "\0" + args + "\0" + page).encode())
    return seeds


def main():
    write("url", url_seeds())
    write("form_urlencoded", form_seeds())
    write("json_reader", json_seeds())
    write("url_pattern", url_pattern_seeds())
    write("glob", glob_seeds())
    write("semver", semver_seeds())
    write("brotli", brotli_seeds())
    write("handover", handover_seeds())
    write("launch_link", launch_link_seeds())
    write("sign_in", sign_in_seeds())
    write("commands", commands_seeds())
    write("open_link", open_link_seeds())
    write("update_manifest", update_manifest_seeds())


if __name__ == "__main__":
    main()
