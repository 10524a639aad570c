#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package end to end, as root on a machine where it may be installed: make deb
# (build dependencies installed, lintian clean), dpkg -i, vorn --version, man vorn, SMART HELP
# DATA from another folder in tmux, then dpkg -r removes every file the package brought.
# Usage: deb_test.sh [OUT_DIR]. Exit 0 passed, 1 failed, 77 skipped. Run by .ci/run.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=${1:-$ROOT/build-deb-test}
source "$(dirname "$0")/smart_help.sh"
fail() {
  echo "FAIL: $*"
  exit 1
}
[ "$(id -u)" -eq 0 ] || { echo "the package test needs root (dpkg -i): skipped"; exit 77; }
if dpkg-query -W -f='${Status}' vorn 2>/dev/null | grep -q "install ok installed"; then
  echo "a vorn package is installed already; the test would replace it: skipped"
  exit 77
fi
WORK=$(mktemp -d)
SOCKET="vorn-deb-$$"
cleanup() {
  tmux -L "$SOCKET" kill-server >/dev/null 2>&1
  dpkg-query -W vorn >/dev/null 2>&1 && dpkg -r vorn >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

# dpkg waits for no one: another package run holding its lock is waited out, up to a minute.
dpkg_locked() {
  local i out
  for i in $(seq 60); do
    out=$(timeout 120 "$@" 2>&1) && return 0
    grep -q "lock" <<<"$out" || { echo "$out"; return 1; }
    sleep 1
  done
  echo "$out"
  return 1
}

timeout 1200 make -s -C "$ROOT" deb BUILD="$OUT" JOBS="${JOBS:-6}" || fail "make deb"
version=$(sed -n 's/^project(vorn VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")
deb=$OUT/deb/vorn_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package at $deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"

dpkg_locked dpkg -i "$deb" || fail "dpkg -i"
files=$(dpkg -L vorn | while read -r f; do [ -f "$f" ] && echo "$f"; done)
for f in /usr/sbin/vorn /usr/share/man/man8/vorn.8.gz /usr/share/vorn/VORN.HLP \
  /usr/share/doc/vorn/copyright /usr/share/doc/vorn/changelog.gz; do
  grep -qx "$f" <<<"$files" || fail "the package does not install $f"
done
[ "$(cd "$WORK" && PATH=/usr/sbin:/usr/bin:/sbin:/bin vorn --version | head -1)" = "vorn $version" ] ||
  fail "vorn --version does not say vorn $version"
page=$(MANWIDTH=80 man vorn 2>/dev/null | col -b)
for section in NAME SYNOPSIS OPTIONS FILES "EXIT STATUS" EXAMPLES COPYRIGHT "SEE ALSO"; do
  grep -q "^$section" <<<"$page" || fail "man vorn has no $section"
done
[ "$(man -w vorn)" = /usr/share/man/man8/vorn.8.gz ] || fail "man vorn is not section 8"

# SMART HELP DATA in a folder without VORN.HLP finds the installed one.
command -v tmux >/dev/null || fail "tmux is missing (make deps installs it)"
problem=$(smart_help_problem /usr/sbin/vorn "$WORK" "$SOCKET")
[ -z "$problem" ] || fail "$problem"

dpkg_locked dpkg -r vorn || fail "dpkg -r"
left=$(while read -r f; do [ -e "$f" ] && echo "$f"; done <<<"$files")
[ -z "$left" ] || fail "dpkg -r left: $left"
[ ! -e /usr/share/vorn ] || fail "dpkg -r left /usr/share/vorn"
echo "ok: $(basename "$deb") built lintian clean, installed, used and removed"
