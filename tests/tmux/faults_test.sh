#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Faults around the program itself: a start that fails changes no file, a trace that cannot be
# written is reported, SIGHUP ignored by the caller stays ignored, SIGTERM ends VORN whole, an
# unknown terminal type is status 2, and a second VORN on the same bench refuses to start.
source "$(dirname "$0")/lib.sh"
cd "$WORK" || exit 1

# Not a terminal: status 2, and the trace file is neither emptied nor created.
printf 'an older trace\n' >old-trace.txt
echo | "$VORN" --trace old-trace.txt 2>/dev/null
[ $? -eq 2 ] || fail "not a terminal: status is not 2"
[ "$(cat old-trace.txt)" = "an older trace" ] || fail "a failed start emptied the trace file"
echo | "$VORN" --trace new-trace.txt 2>/dev/null
[ ! -e new-trace.txt ] || fail "a failed start created the trace file"

# An unknown terminal type: one line and status 2 (also under the sanitizers), no trace file.
S=unknown
start 80 25 "env TERM=vorn-no-such-terminal '$VORN' --trace unknown-trace.txt; echo status=\$?; sleep 5"
wait_for "status="
screen | grep -q "unknown terminal type TERM=vorn-no-such-terminal" || fail "unknown TERM: no message"
screen | grep -q "status=2" || fail "unknown TERM: status is not 2"
[ ! -e unknown-trace.txt ] || fail "a start refused for its terminal created the trace file"

# A trace that cannot be written: said on the screen when it happens, and on stderr at exit.
S=full
start 80 25 "'$VORN' --trace /dev/full 2>full-err.txt; echo status=\$?; sleep 5"
wait_for "Cannot write the trace: No space left on device."
wait_for "It ends here; the trace file is incomplete."
keys M-x
wait_for "status=0"
grep -q "^vorn: --trace /dev/full: cannot write the trace (No space left on device)" full-err.txt ||
  fail "no message on stderr at exit: $(cat full-err.txt)"

# SIGHUP ignored by the caller (nohup) stays ignored.
S=nohup
start 80 25 "trap '' HUP; '$VORN'; echo status=\$?; sleep 5"
wait_for "VORN>"
pid=$(pgrep -P "$(pane '#{pane_pid}')" -x vorn || true)
[ -n "$pid" ] || fail "cannot find the running VORN"
kill -HUP "$pid"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "an ignored SIGHUP ended VORN"
text "id"
expect_row 3 "VORN>id"
keys M-x
wait_for "status=0"

# SIGTERM in the middle of a scan: the scan is broken off as Esc would, VORN ends by the signal
# (status 143), the trace holds whole lines only, and no drive lock is left behind.
S=term
start 80 25 "'$VORN' --trace term-trace.txt; echo status=\$?; sleep 5"
wait_for "VORN>"
pid=$(pgrep -P "$(pane '#{pane_pid}')" -x vorn || true)
[ -n "$pid" ] || fail "cannot find the running VORN"
text "scan"
keys Enter
keys F4
sleep 1
kill -TERM "$pid"
wait_for "status=143"
[ -s term-trace.txt ] || fail "SIGTERM: the trace is empty"
[ "$(tail -c 1 term-trace.txt | od -An -c | tr -d ' ')" = '\n' ] || fail "SIGTERM: the trace ends mid-line"
grep -vqE '^[0-9]+ (in8|in16|out8|out16) [0-9A-F]{4} [0-9A-F*]{2,4}$' term-trace.txt &&
  fail "SIGTERM: a line of the trace is cut: $(grep -vE '^[0-9]+ (in8|in16|out8|out16) [0-9A-F]{4} [0-9A-F*]{2,4}$' term-trace.txt | head -1)"
ls vorn-sim/*.lock >/dev/null 2>&1 && fail "SIGTERM: a drive lock file was left behind"

# Two on one bench: the second refuses before it takes the screen, naming the holder.
S=first
start
wait_for "VORN>"
first=$(pgrep -P "$(pane '#{pane_pid}')" -x vorn || pane '#{pane_pid}')
S=second
start 80 25 "'$VORN'; echo status=\$?; sleep 5"
wait_for "status="
screen | tr -d "\n" | grep -qE "VORN SIM-40\) is in use: its image .*vorn-sim/drive1.img is locked ?by process $first" ||
  fail "the second VORN did not name the drive, the image and the holder"
screen | grep -q "status=2" || fail "the second VORN: status is not 2"
S=first
keys M-x
wait_dead
echo "ok"
