#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Hot keys through the real decoder on the simulated bench's first drive; Alt-X ends with the
# banner and status 0.
source "$(dirname "$0")/lib.sh"
start 80 25 "'$VORN'; echo status=\$?; sleep 10"
wait_for "VORN>"
text "half typed"
keys F2  # runs I: replaces the typed text and leaves its row blank
wait_for "Recalibrating"
expect_row 3 ""
row 4 | grep -q "^VORN SIM-40" || fail "F2 did not identify the drive"
wait_for "VORN>"
prompt=$(screen | grep -n "^VORN>" | tail -1 | cut -d: -f1)
keys F3
expect_row "$prompt" "VORN>I"
keys Escape
keys S-F4
expect_row "$prompt" "StandBy..."
wait_for "VORN>"
keys C-l  # a control code: nothing
keys C-F4 M-F2 C-Up  # modified keys are keys of their own: no hot key
sleep 0.3
screen | grep -q "Scan Parameters" && fail "Ctrl-F4 ran SCAN"
text "cls"
keys Enter
expect_row 3 "VORN>"
keys S-F3
wait_for "Press [1-9"
keys 2
wait_for "<ESC>=3: 2"
wait_for "VORN>"
keys F3
prompt=$(screen | grep -n "^VORN>" | tail -1 | cut -d: -f1)
expect_row "$prompt" "VORN>PORT"
text " x"
keys M-x
wait_for "status=0"
[ "$(pane '#{alternate_on}')" = 0 ] || fail "the terminal was left on the alternate screen"
screen | grep -q "^VORN - low-level diagnostic and repair console for ATA hard disks" ||
  fail "no banner after exit"
colours | grep -qF $'\e[97mVORN\e[37m - ' || fail "the banner is not white, then light grey"
echo "ok"
