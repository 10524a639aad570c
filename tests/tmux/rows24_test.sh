#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A terminal of 24 rows: the bottom row (tag line and clock) is left out and rows 1-24 are the
# 80x25 screen, pagers and map included; below 80x24 VORN says how to get the size; a resize
# between 24 and 25 rows only shows or hides the bottom row.
source "$(dirname "$0")/lib.sh"

# rows_after ROWS KEYS...: rows 1-24 of VORN at 80xROWS, into $WORK/at-ROWS, after typing
# each command and waiting for the text after it ("command" "wait-for" pairs).
rows_after() {
  local rows=$1
  shift
  S=r$rows-$RANDOM
  start 80 "$rows"
  wait_for "VORN>"
  while [ $# -gt 0 ]; do
    text "$1"
    keys Enter
    wait_for "$2"
    shift 2
  done
  # The text waited for may come a moment before the prompt after it: compare settled screens.
  local before now
  before=$(screen)
  for _ in $(seq 20); do
    sleep 0.25
    now=$(screen)
    [ "$now" = "$before" ] && break
    before=$now
  done
  screen | sed -n 1,24p | sed 's/ *$//' >"$WORK/at-$rows"
  keys Escape Escape M-x
  wait_dead
}

# The help pager stopped at its page break, ID's fields, the ATTR table and the device list.
for case in "smart help test|Press any key" "i|Recalibrating... OK" \
  "smart attr|Uncorrectable:" "port|Press [1-9,A-Z]"; do
  steps=()
  IFS='|' read -r cmd until <<<"$case"
  [ "$cmd" = "smart attr" ] && steps=(i "Recalibrating... OK")
  steps+=("$cmd" "$until")
  rows_after 25 "${steps[@]}"
  rows_after 24 "${steps[@]}"
  cmp -s "$WORK/at-25" "$WORK/at-24" ||
    fail "'$cmd' at 24 rows differs from 25 rows: $(diff "$WORK/at-25" "$WORK/at-24")"
done

# The scan map runs down to row 24, the legend beside it, nothing of the bottom row.
printf '#DEVICE=1\r\n' >"$WORK/vorn.cfg"  # PORT's Esc above chose another device
S=scan
start 80 24
wait_for "VORN>"
keys F4
wait_for "Scan Parameters"
keys Space
wait_for "Scan in : LBA"
keys F4
wait_for "*=BBK  -"
# The map has scrolled: row 23 full, row 24 the one being written.
map_at_bottom() {
  row 23 | grep -q "^[░▒▓█?x!SA0*]\{59\}\( \|$\)" && row 24 | grep -q "^[░▒▓█?x!SA0*]\+$"
}
for _ in $(seq 100); do map_at_bottom && break; sleep 0.1; done
map_at_bottom || fail "the map does not run down to row 24"
screen | grep -q "ATA disk diagnostics" && fail "the tag line shows at 24 rows"
row 17 | grep -q " \*=BBK  -" || fail "the legend's last line is not on row 17"
keys C-c  # as Esc: the scan breaks off
wait_for "Done."
screen | grep -q "User break" || fail "Ctrl-C did not break the scan"
# Growing to 25 rows brings the bottom row back; shrinking to 24 hides it again, no pause.
"${T[@]}" resize-window -t "$S" -x 80 -y 25
for _ in $(seq 50); do row 25 | grep -q "^ VORN .*| [0-9:]*$" && break; sleep 0.1; done
row 25 | grep -q "^ VORN .*| [0-9:]*$" || fail "at 25 rows the tag line and clock come back"
"${T[@]}" resize-window -t "$S" -x 80 -y 24
sleep 0.3
screen | grep -q "enlarge the terminal" && fail "80x24 pauses the screen"
text "cls"
keys Enter
wait_for "VORN>"
keys M-x
wait_dead

# 79x24 is refused, saying how to get the size.
S=small
start 79 24 "'$VORN'; echo status=\$?; sleep 5"
wait_for "status=2"
msg=$("${T[@]}" capture-pane -p -J -t "$S" | tr -d "\n")  # -J: the wrapped rows joined
echo "$msg" | grep -qF "79x24; VORN needs at least 80x24" || fail "79x24: no size in the message"
echo "$msg" | grep -qF "resize the window" || fail "79x24: no word of resizing"
echo "$msg" | grep -qF "stty rows 25 cols 80" || fail "79x24: no stty line"
echo "ok"
