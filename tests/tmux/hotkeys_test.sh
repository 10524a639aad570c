#!/usr/bin/env bash
# Hot keys through the real decoder on the simulated bench's first drive; Alt-X ends with the
# banner and status 0.
source "$(dirname "$0")/lib.sh"
start 80 25 "'$VORN'; echo status=\$?; sleep 10"
wait_for "VORN>"
last_prompt() { screen | grep -n '^VORN>' | tail -1; }  # "ROW:TEXT" of the newest prompt
text "half typed"
keys F2  # runs I: replaces the typed text and leaves its row blank
wait_for "Recalibrating... OK"
expect_row 3 ""
expect_row 4 "VORN SIM-40  16383/16/63"
wait_for "VORN>"
[ "$(last_prompt)" = "$(screen | grep -n '^Recalibrating' | cut -d: -f1 | awk '{print $1+1}'):VORN>" ] ||
  fail "no prompt right after INIT's last report"
keys F3
[ "$(last_prompt | cut -d: -f2)" = "VORN>I" ] || fail "F3 did not recall I"
keys Escape
keys S-F4
screen | grep -q '^StandBy\.\.\.$' || fail "Shift-F4 did not say StandBy..."
keys F3
[ "$(last_prompt | cut -d: -f2)" = "VORN>STOP" ] || fail "F3 did not recall STOP"
text " x"
keys M-x
wait_for "status=0"
[ "$(pane '#{alternate_on}')" = 0 ] || fail "the terminal was left on the alternate screen"
screen | grep -q "^VORN - low-level diagnostic and repair console for ATA hard disks" ||
  fail "no banner after exit"
colours | grep -qF $'\e[97mVORN\e[37m - ' || fail "the banner is not white, then light grey"
echo "ok"
