#!/usr/bin/env bash
# Runs the desktop API script's cases in headless Chromium (tests/bridge/js).
set -euo pipefail
cd "$(dirname "$0")/../../tests/bridge/js"

# npm ci starts from nothing every time; skip it while the installed tree is the one the lock file describes
# (npm keeps a copy of the lock it installed from in node_modules/.package-lock.json).
if [[ ! -f node_modules/.package-lock.json ]] || ! node -e '
  const fs = require("fs");
  const wanted = JSON.parse(fs.readFileSync("package-lock.json", "utf8")).packages;
  const have = JSON.parse(fs.readFileSync("node_modules/.package-lock.json", "utf8")).packages;
  for (const [path, entry] of Object.entries(wanted)) {
    if (path === "") continue;
    if (!have[path] || have[path].version !== entry.version || have[path].integrity !== entry.integrity) process.exit(1);
    if (!fs.existsSync(path + "/package.json")) process.exit(1);
  }
  if (Object.keys(have).length !== Object.keys(wanted).length - 1) process.exit(1);
'; then
  npm ci --no-audit --no-fund
fi

node --test chromium.test.mjs
