#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Terminals without UTF-8 or without colours: the default bench's scan map with a character of
# its own for every class present, the legend showing the same ones, and what is sent to the
# terminal (the pane's raw output) free of bytes above 7Fh, or of colours.
source "$(dirname "$0")/lib.sh"

# scan_in NAME ENV...: (VORN's flags in $FLAGS) a scan of the default bench until the first UNC block, then Esc, with
# the pane's output kept in $WORK/NAME.raw and the screen in $WORK/NAME.screen.
scan_in() {
  local name=$1
  shift
  S=$name
  printf '#DEVICE=1\r\n' >"$WORK/vorn.cfg"
  # The pause lets pipe-pane catch every byte VORN sends.
  start 80 25 "sleep 0.5; exec env $* '$VORN' ${FLAGS:-}"
  "${T[@]}" pipe-pane -t "$S" -o "cat >'$WORK/$name.raw'"
  wait_for "VORN>"
  keys F4
  wait_for "Scan Parameters"
  keys Space
  wait_for "Scan in : LBA"
  keys F4
  wait_for "x=UNC  - 1"
  sleep 1
  keys Escape
  wait_for "Done."
  screen >"$WORK/$name.screen"
  keys M-x
  wait_dead
}

# The character in column 61 of legend row N, and the count after its " - " (empty: none).
legend_char() { sed -n "${1}p" "$WORK/$2.screen" | sed -E 's/^.{60}(.).*/\1/'; }
legend_count() { sed -n "${1}p" "$WORK/$2.screen" | sed -E 's/^.{60}.{1,8} - ?//; s/ *$//'; }
map_area() { sed -n 3,24p "$WORK/$1.screen" | sed -E 's/^(.{59}).*/\1/'; }

check_map_and_legend() {
  local name=$1 chars="" n c present=0
  for n in $(seq 5 17); do
    c=$(legend_char "$n" "$name")
    case "$chars" in *"[$c]"*) fail "$name: legend row $n repeats '$c'" ;; esac
    chars+="[$c]"
    if [ -n "$(legend_count "$n" "$name")" ]; then
      present=$((present + 1))
      map_area "$name" | grep -qF -- "$c" || fail "$name: '$c' (row $n) counted but not on the map"
    fi
  done
  [ "$present" -ge 3 ] || fail "$name: only $present classes on the map"
}

high_bytes() { LC_ALL=C tr -d '\000-\177' <"$WORK/$1.raw" | wc -c; }
colour_codes() { grep -caE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38;5;[0-9]+)m' "$WORK/$1.raw"; }

# No UTF-8 locale, a VT100: lines through the line-drawing set (shift-out), all else ASCII.
scan_in c-vt100 -u LC_ALL LANG=C TERM=vt100
check_map_and_legend c-vt100
[ "$(high_bytes c-vt100)" = 0 ] || fail "LANG=C TERM=vt100: bytes above 7Fh were sent"
grep -qa $'\x0e' "$WORK/c-vt100.raw" || fail "LANG=C TERM=vt100: the line-drawing set is not used"
legend_char 9 c-vt100 | grep -qx '%' || fail "the brown class is not '%'"

# NO_COLOR on a VT100 in a UTF-8 locale: a VT100 knows no Unicode, so the same.
scan_in mono-vt100 NO_COLOR=1 TERM=vt100
check_map_and_legend mono-vt100
[ "$(high_bytes mono-vt100)" = 0 ] || fail "NO_COLOR TERM=vt100: bytes above 7Fh were sent"

# NO_COLOR on a colour terminal: the shades stay, no colour is sent, the blocks part.
scan_in mono-xterm NO_COLOR=1 TERM=xterm-256color
check_map_and_legend mono-xterm
[ "$(colour_codes mono-xterm)" = 0 ] || fail "NO_COLOR: colours were sent"
legend_char 5 mono-xterm | grep -qx '░' || fail "NO_COLOR: the shades are gone"
# ... and without NO_COLOR the same terminal is sent colours (the check above can fail).
scan_in colour-xterm TERM=xterm-256color
[ "$(colour_codes colour-xterm)" -gt 0 ] || fail "no colours on xterm-256color"

# --ascii on a UTF-8 colour terminal: ASCII and the line-drawing set, colours kept.
FLAGS=--ascii scan_in ascii-xterm TERM=xterm-256color
check_map_and_legend ascii-xterm
[ "$(high_bytes ascii-xterm)" = 0 ] || fail "--ascii: bytes above 7Fh were sent"
[ "$(colour_codes ascii-xterm)" -gt 0 ] || fail "--ascii: the colours are gone"
[ "$(high_bytes colour-xterm)" -gt 0 ] || fail "the UTF-8 screen was not caught in the raw output"
echo ok
