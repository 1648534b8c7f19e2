#!/usr/bin/env python3
"""Writes the update manifest of one release for one channel and platform, and signs it with Debian's
minisign: <output> and <output>.minisig beside it, to be published together at the manifest's URL.

    python3 tools/release/make_manifest.py --installer build-win/packages/VANTO-0.1.4-setup-x64.exe \\
        --version 0.1.4 --sequence 8 --url https://vanto.app/desktop/VANTO-0.1.4-setup-x64.exe \\
        --minimum-version 0.1.0 --rollout 100 --days 30 --secret-key <file of the secret minisign key> \\
        --output stable.json

The secret key is a build input and never enters the repository; minisign asks for its password when it has
one. The sequence must be above that of every manifest published before on the channel (installs refuse a
lower one as a replay); --released defaults to now, and the manifest expires --days after it."""

import argparse
import datetime
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys

SEMVER = re.compile(r"^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)"
                    r"(-(0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*)(\.(0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*))*)?"
                    r"(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$")
UTC = "%Y-%m-%dT%H:%M:%SZ"
MAX_MANIFEST_BYTES = 64 * 1024


def semver(text):
    if not SEMVER.match(text):
        raise argparse.ArgumentTypeError(f"not a semantic version: {text!r}")
    return text


def utc_time(text):
    try:
        return datetime.datetime.strptime(text, UTC).replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a UTC time of the form 2027-01-04T12:00:00Z: {text!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--installer", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True, type=semver)
    parser.add_argument("--sequence", required=True, type=int)
    parser.add_argument("--url", required=True)
    parser.add_argument("--minimum-version", required=True, type=semver)
    parser.add_argument("--rollout", type=int, default=100, help="per cent of installs offered it, 0 to 100")
    parser.add_argument("--released", type=utc_time)
    parser.add_argument("--days", type=float, default=30, help="days after the release that it expires")
    parser.add_argument("--secret-key", required=True, type=pathlib.Path)
    parser.add_argument("--trusted-comment", help="signed with the manifest; by default its name and times")
    parser.add_argument("--output", required=True, type=pathlib.Path)
    args = parser.parse_args()

    if not 0 <= args.sequence < 2**53:
        parser.error("--sequence must be a whole number from 0 to 2^53 - 1")
    if not 0 <= args.rollout <= 100:
        parser.error("--rollout must be from 0 to 100")
    if not args.url.startswith("https://"):
        parser.error("--url must be an https URL: installs refuse any other")
    if args.days <= 0:
        parser.error("--days must be positive")
    released = args.released or datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    expires = released + datetime.timedelta(days=args.days)

    installer = args.installer.read_bytes()
    if not installer:
        parser.error(f"{args.installer} is empty")
    manifest = {
        "version": args.version,
        "sequence": args.sequence,
        "released": released.strftime(UTC),
        "expires": expires.strftime(UTC),
        "url": args.url,
        "size": len(installer),
        "sha256": hashlib.sha256(installer).hexdigest(),
        "minimum_version": args.minimum_version,
        "rollout": args.rollout,
    }
    text = (json.dumps(manifest, indent=2) + "\n").encode()
    assert len(text) <= MAX_MANIFEST_BYTES

    # Written whole, then signed: the signature is over exactly these bytes.
    args.output.parent.mkdir(parents=True, exist_ok=True)
    partial = args.output.with_name(args.output.name + ".partial")
    partial.write_bytes(text)
    os.replace(partial, args.output)
    comment = args.trusted_comment or (f"file:{args.output.name}\tversion:{args.version}\tsequence:{args.sequence}"
                                       f"\texpires:{manifest['expires']}")
    signature = args.output.with_name(args.output.name + ".minisig")
    status = subprocess.run(["minisign", "-S", "-s", str(args.secret_key), "-m", str(args.output),
                             "-x", str(signature), "-t", comment]).returncode
    if status != 0:
        args.output.unlink()
        sys.exit(f"make_manifest: minisign could not sign {args.output} (status {status})")
    print(f"{args.output}: {args.version}, sequence {args.sequence}, expires {manifest['expires']}; "
          f"signature in {signature}")


if __name__ == "__main__":
    main()
