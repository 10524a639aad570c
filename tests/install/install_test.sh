#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# make install into a staging folder: the program, its manual page (read with man -l, and
# saying what the program and the README say) and the SMART help file, found from another
# folder; then make uninstall removes them.
# Usage: install_test.sh BUILD_DIR. Exit 0 passed, 1 failed, 77 skipped.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(realpath "${1:?usage: $0 path/to/build}")
command -v man >/dev/null 2>&1 || { echo "man is not installed (apt-get install man-db): skipped"; exit 77; }
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"; [ -n "${SOCKET:-}" ] && tmux -L "$SOCKET" kill-server >/dev/null 2>&1' EXIT
source "$(dirname "$0")/smart_help.sh"
fail() {
  echo "FAIL: $*"
  exit 1
}

make -s -C "$ROOT" install BUILD="$BUILD" DESTDIR="$STAGE" PREFIX=/usr >"$STAGE/make.log" 2>&1 ||
  fail "make install: $(cat "$STAGE/make.log")"
BIN=$STAGE/usr/sbin/vorn
PAGE=$STAGE/usr/share/man/man8/vorn.8
[ -x "$BIN" ] || fail "no program at $BIN"
[ -f "$PAGE" ] || fail "no manual page at $PAGE"
"$BIN" --version | grep -q "^vorn " || fail "the installed program does not run"

# The page formats without warnings and holds its sections.
warnings=$(groff -man -ww -z -t "$PAGE" 2>&1)
[ -z "$warnings" ] || fail "the manual page has formatting warnings: $warnings"
text=$(MANWIDTH=100 man -l "$PAGE" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS COMMANDS FILES ENVIRONMENT "EXIT STATUS" \
  EXAMPLES COPYRIGHT "SEE ALSO"; do
  grep -q "^$section" <<<"$text" || fail "the manual page has no $section section"
done
# --help and the page's OPTIONS tell the same flags, and the page every command word of the
# README and every file VORN names.
help_flags=$("$BIN" --help | grep -oE -- '(^|[ ,])-(-[a-z-]+|[a-zA-Z])\b' | tr -d ' ,' | sort -u)
page_flags=$(sed -n '/^OPTIONS/,/^[A-Z]/p' <<<"$text" | grep -oE -- '^ {7}-(-[a-z-]+|[a-zA-Z])\b|, -(-[a-z-]+|[a-zA-Z])\b' |
  tr -d ' ,' | sort -u)
[ -n "$help_flags" ] && [ "$help_flags" = "$page_flags" ] ||
  fail "--help and the manual's OPTIONS differ: $(diff <(echo "$help_flags") <(echo "$page_flags"))"
words=$(sed -n '/^## Commands/,/^## /p' "$ROOT/README.md" | grep -oE '`[A-Z]+`|\b[A-Z]{2,}\b' |
  tr -d '`' | sort -u)
for word in $words; do
  case $word in ATA | LBA | FAT32 | DMA | STANDBY | IMMEDIATE | INITIALIZE | DEVICE | PARAMETERS | RECALIBRATE) ;;
  *) grep -qw -- "$word" <<<"$text" || fail "the manual page does not tell the command $word" ;;
  esac
done
for file in vorn.cfg '~vorn~.cf~' vorn.log drive.log vo_scan.id vorn_rx.buf '!bs!' VORN.HLP; do
  grep -qF -- "$file" <<<"$text" || fail "the manual page does not tell the file $file"
done
grep -qE "^ +2 +a bad option" <<<"$text" || fail "the manual page does not tell exit status 2"

# SMART HELP from another folder finds the installed help file (once the tree has one).
if [ -f "$ROOT/data/VORN.HLP" ]; then
  [ -f "$STAGE/usr/share/vorn/VORN.HLP" ] || fail "VORN.HLP was not installed"
  if command -v tmux >/dev/null 2>&1; then
    mkdir "$STAGE/elsewhere"
    SOCKET="vorn-install-$$"
    problem=$(smart_help_problem "$BIN" "$STAGE/elsewhere" "$SOCKET")
    [ -z "$problem" ] || fail "$problem"
  fi
else
  echo "note: no data/VORN.HLP in the tree yet: SMART HELP from another folder not tried"
fi

make -s -C "$ROOT" uninstall DESTDIR="$STAGE" PREFIX=/usr >"$STAGE/make.log" 2>&1 ||
  fail "make uninstall: $(cat "$STAGE/make.log")"
left=$(find "$STAGE/usr" -type f 2>/dev/null)
[ -z "$left" ] || fail "make uninstall left: $left"
echo "ok"
