#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Refusals and restoring: a small terminal, no terminal, SIGTERM, a resize while running.
source "$(dirname "$0")/lib.sh"
out=$(echo | "$VORN" 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "stdin not a terminal: status is not 2"
echo "$out" | grep -q "terminal" || fail "stdin not a terminal: no message ($out)"
"$VORN" --version | grep -q "^vorn " || fail "--version"
"$VORN" --bogus 2>/dev/null; [ $? -eq 2 ] || fail "a bad option is not status 2"

S=small
start 70 20 "'$VORN'; echo status=\$?; sleep 5"
wait_for "status=2"
screen | grep -q "70x20; VORN needs at least 80x24" || fail "70x20: no message"

S=dumb
start 80 25 "env TERM=dumb '$VORN'; echo status=\$?; sleep 5"
wait_for "status=2"
screen | grep -q "TERM=dumb cannot place the cursor" || fail "TERM=dumb: no message"

S=t
start 80 25 "'$VORN'; stty -a > stty.txt"
wait_for "VORN>"
"${T[@]}" resize-window -t "$S" -x 60 -y 20
wait_for "enlarge the terminal"
"${T[@]}" resize-window -t "$S" -x 80 -y 25
wait_for "VORN>"
expect_row 1 "   ERR INDX CORR DREQ DRSC WRFT DRDY BUSY        AMNF T0NF ABRT IDNF UNCR BBK"
text "after"
expect_row 3 "VORN>after"
# Ended before the next ones start: one VORN at a time on a bench.
keys Escape M-x
for _ in $(seq 50); do [ -s "$WORK/stty.txt" ] && break; sleep 0.1; done

# SIGTERM, SIGHUP and a crash all hand the terminal back: modes and the normal screen.
for sig in TERM HUP SEGV; do
  S=$sig
  start 80 25 "ulimit -c 0; '$VORN'; stty -a > stty-$sig.txt"
  wait_for "VORN>"
  pid=$(pgrep -P "$(pane '#{pane_pid}')" -x vorn || true)
  [ -n "$pid" ] || fail "cannot find the running VORN"
  kill -"$sig" "$pid"
  for _ in $(seq 50); do [ -s "$WORK/stty-$sig.txt" ] && break; sleep 0.1; done
  [ -s "$WORK/stty-$sig.txt" ] || fail "VORN did not end on SIG$sig"
  grep -q " icanon" "$WORK/stty-$sig.txt" && grep -q " echo " "$WORK/stty-$sig.txt" ||
    fail "SIG$sig: the terminal modes were not restored: $(cat "$WORK/stty-$sig.txt")"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "SIG$sig left the alternate screen on"
done
echo "ok"
