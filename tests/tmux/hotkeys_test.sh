#!/usr/bin/env bash
# Hot keys through the real decoder; Alt-X ends with the banner and status 0.
source "$(dirname "$0")/lib.sh"
start 80 25 "'$VORN'; echo status=\$?; sleep 10"
wait_for "VORN>"
text "half typed"
keys F2  # runs I: replaces the typed text and leaves its row blank
expect_row 3 ""
expect_row 4 "VORN>"
keys F3
expect_row 4 "VORN>I"
keys Escape
sleep 0.1
keys S-F4
expect_row 4 "StandBy..."
expect_row 5 "VORN>"
keys S-F3
keys F4
expect_row 7 "VORN>"
keys F3
expect_row 7 "VORN>SCAN"
text " x"
keys M-x
wait_for "status=0"
[ "$(pane '#{alternate_on}')" = 0 ] || fail "the terminal was left on the alternate screen"
screen | grep -q "^VORN - low-level diagnostic and repair console for ATA hard disks" ||
  fail "no banner after exit"
colours | grep -qF $'\e[97mVORN\e[37m - ' || fail "the banner is not white, then light grey"
echo "ok"
