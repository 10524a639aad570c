#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Typing and editing at the prompt through the real key decoder.
source "$(dirname "$0")/lib.sh"
start 80 25 "'$VORN'; echo status=\$?; sleep 10"
wait_for "VORN>"
text "hello"
keys BSpace
expect_row 3 "VORN>hell"
text " big world"
keys C-w  # deletes a word, like Ctrl-Backspace
expect_row 3 "VORN>hell big"
keys C-h  # ^H: the other Ctrl-Backspace
expect_row 3 "VORN>hell"
[ "$(pane '#{cursor_x}')" = 10 ] || fail "the blank after hell should stay"
keys C-j  # Ctrl-Enter does nothing at the prompt
expect_row 3 "VORN>hell"
keys Escape
sleep 0.1
expect_row 3 "VORN>"
text "Да \\x"
expect_row 3 'VORN>Да \x'
keys Escape
text "  copy   now"
keys Enter
expect_row 4 "SCAN7 is CHANGED to SCANSTATE. Copy unit is disabled."
expect_row 5 "VORN>"
keys F3
expect_row 5 "VORN>COPY NOW"
keys Escape
sleep 0.1
keys Up
expect_row 5 "VORN>COPY NOW"
keys Down
expect_row 5 "VORN>"
text "$(printf 'q%.0s' $(seq 60))"
expect_row 5 "VORN>$(printf 'q%.0s' $(seq 40))"
keys Escape
# Unknown escape sequences and control codes are swallowed without a trace.
text $'\e[99~\e[5;7Z\e[<0;3;4M'
keys C-a C-z C-@
text "ok"
expect_row 5 "VORN>ok"
# Ctrl-C ends nothing at the prompt: one line says how to leave, and the typed line stays.
keys C-c
expect_row 6 "Ctrl-C does not end VORN: press Alt-X or type EXIT"
expect_row 7 "VORN>ok"
keys M-x
wait_for "status=0"
echo "ok"
