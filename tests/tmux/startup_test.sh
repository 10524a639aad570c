#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The start-up screen in a real terminal: rows 1, 2 and 25, the prompt, the ticking clock.
source "$(dirname "$0")/lib.sh"
start
wait_for "VORN>"
expect_row 1 "   ERR INDX CORR DREQ DRSC WRFT DRDY BUSY        AMNF T0NF ABRT IDNF UNCR BBK"
expect_row 2 "  [ Drive parameters - PRESS F2 to DETECT ]   [        Current position       ]"
expect_row 3 "VORN>"
row 25 | grep -q "^ VORN .*| [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$" || fail "row 25: tag line and clock"
[ "$(row 25 | cut -c70)" = "|" ] || fail "the clock's bar is not in column 70"
[ "$(pane '#{cursor_x},#{cursor_y}')" = "5,2" ] || fail "cursor not after the prompt"
# Colours: legend dark grey, prompt light blue, bottom row white on blue.
colours | sed -n 1p | grep -qF $'\e[90m\e[40m   ERR ' || fail "row 1 is not dark grey"  # INDX blinks with the index pulse
colours | sed -n 3p | grep -qF $'\e[94mVORN>' || fail "the prompt is not light blue"
colours | sed -n 25p | grep -qF $'\e[97m\e[44m VORN ' || fail "row 25 is not white on blue"
first=$(row 25 | tail -c 9)
sleep 1.2
[ "$(row 25 | tail -c 9)" != "$first" ] || fail "the clock does not tick"
keys M-x
wait_dead
echo "ok"
