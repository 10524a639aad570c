#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The bus trace is current whenever VORN waits for the user: at a question, the command's
# accesses so far are in the file, whole lines to the last; at the prompt, the last command's.
source "$(dirname "$0")/lib.sh"
TRACE=$WORK/trace.txt
start 80 25 "exec '$VORN' --trace '$TRACE'"
wait_for "VORN>"
text "i" && keys Enter
wait_for "Recalibrating... OK"
# STANDBY IMMEDIATE (E0h), then the prompt: the command and its status read are there.
text "stop" && keys Enter
# The fresh prompt: the only row that is "VORN>" alone.
for _ in $(seq 50); do
  screen | sed 's/ *$//' | grep -qx "VORN>" && break
  sleep 0.1
done
screen | sed 's/ *$//' | grep -qx "VORN>" || fail "no prompt after STOP"
sed -n '/ out8 01F7 E0$/,$p' "$TRACE" | grep -q " in8 01F7 " ||
  fail "at the prompt the trace lacks STOP's last access: $(tail -3 "$TRACE")"
[ "$(tail -c 1 "$TRACE" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "at the prompt the trace ends inside a line: $(tail -c 40 "$TRACE")"
# HPA reads the native maximum (READ NATIVE MAX ADDRESS, F8h), prints it, then asks.
text "hpa" && keys Enter
wait_for "Soft HPA or Hard HPA (0/1) >"
[ "$(tail -c 1 "$TRACE" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "at the question the trace ends inside a line: $(tail -c 40 "$TRACE")"
# 78165359 = 4A8B56Fh: the address's last byte (its top bits in 01F6) closes the command.
sed -n '/ out8 01F7 F8$/,$p' "$TRACE" | grep -q " in8 01F6 44$" ||
  fail "at the question the trace lacks the native maximum read back: $(tail -3 "$TRACE")"
echo "ok"
