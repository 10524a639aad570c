#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The scan in a real terminal: F4 opens the menu, the map, counters and read-outs draw,
# Esc breaks off with "User break" and "Done.", and vorn.log holds the scan's lines.
source "$(dirname "$0")/lib.sh"
cd "$WORK" || exit 1
printf '#DEVICE=1\r\n#SCAN_LOG=1\r\n' >vorn.cfg

start 80 25 "TERM=xterm-256color exec '$VORN'"
wait_for "VORN>"
keys F4
wait_for "Scan Parameters; [SPACE or ENTER]-change" 10
keys Space
wait_for "Scan in : LBA"
keys F4
wait_for "kb/s]" 10
wait_for "x=UNC  - 1" 10
keys Escape
wait_for "Done." 10
screen | grep -qF "User break" || fail "no 'User break'"
tr -d '\r' <vorn.log | grep -qF " ! UNC  ERROR  in (19890 - 20146)" ||
  fail "vorn.log lacks the UNC line: $(cat vorn.log)"
tr -d '\r' <vorn.log | grep -q "User Break (Scan) at [0-9]*$" ||
  fail "vorn.log lacks the break: $(cat vorn.log)"
text "exit"
keys Enter
wait_dead
