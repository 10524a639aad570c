# SPDX-License-Identifier: GPL-2.0-or-later
# Where a disk is repaired: the static VORN on the guest's bare busybox system, on its serial
# console at 80x24 with no locale and no terminfo entry of its type, and on tty1, the VGA text
# console, whose screen is read back from the guest's text memory at B8000h.
#
# On tty1 the CP866 cells become what the VGA shows in two steps: VORN's terminal turns each
# cell into Unicode (console/cp866.h, through platform/terminal.cpp) and sends it as UTF-8;
# the kernel's console decodes it and its Unicode map (drivers/tty/vt/consolemap.c, with the
# VGA font's built-in CP437 table) picks the glyph whose CP437 code lands in text memory.
# CP866's pseudo-graphics B0h-DFh are CP437's, so those cells read back byte for byte.

# ldd for a guest without one: the program headers of an ELF file name no interpreter
# (PT_INTERP, 3) and no dynamic section (PT_DYNAMIC, 2).
ELF_NEEDS_NOTHING='f=/bin/vorn; ph=$(od -An -t u8 -j 32 -N 8 $f); sz=$(od -An -t u2 -j 54 -N 2 $f); n=$(od -An -t u2 -j 56 -N 2 $f); i=0; t=""; while [ $i -lt $n ]; do t="$t $(od -An -t u4 -j $((ph + i * sz)) -N 4 $f | tr -d " ")"; i=$((i + 1)); done; echo "types:$t"; case " $t " in *" 2 "*|*" 3 "*) echo DYNAMIC ;; *) echo NO-SHARED-LIBRARY ;; esac; ls -R /usr/share/terminfo | grep -v ":$"'

scenario_static_serial_24_rows() {
  guest_expect "static: vorn names no interpreter and no shared library" "$ELF_NEEDS_NOTHING" 0 \
    "NO-SHARED-LIBRARY" "^screen$"
  guest_run "stty rows 24 cols 80; unset LANG LC_ALL LC_CTYPE; rm -f vorn.log; printf '#DEVICE=1\\r\\n#SCAN_LBA=1\\r\\n#SCAN_STARTLBA=0\\r\\n#SCAN_ENDLBA=65535\\r\\n' >vorn.cfg"
  local from
  from=$(wc -c <"$CONSOLE_LOG")
  # vt100: no entry in the guest, so the built-in one.
  tmux_ send-keys -t guest -l "TERM=vt100 vorn --ports" && tmux_ send-keys -t guest Enter
  vorn_expect "serial 80x24: VORN starts with the built-in vt100 entry" "VORN>" 30 ||
    { vorn_exit; guest_run "stty rows 25 cols 80"; return; }
  vorn_keys F4
  vorn_expect "serial 80x24: SCAN shows its parameters" "Scan Parameters" 30
  vorn_keys F4
  vorn_expect "serial 80x24: the scan ends" "Done\." 120
  # 24 rows: the map and its legend, in ASCII; the tmux pane's 25th row stays VORN's blank.
  vorn_expect "serial 80x24: an ASCII map and its legend" \
    "\. - [0-9]+ *\|.*\?=TIME -.*\|[.:=+%#?x!SA0*]{59} \*=BBK  -" 5
  vorn_expect "serial 80x24: row 2's frame in the line-drawing set" "\]qqS\[  \]qqH\[  \]" 5
  local bottom
  bottom=$(vorn_screen | sed -n 25p)
  if [ -z "${bottom// /}" ]; then PASSES=$((PASSES + 1)); else
    FAILS=$((FAILS + 1)); log "FAIL serial 80x24: row 25 shows '$bottom'"; fi
  vorn_exit
  if tail -c +"$((from + 1))" "$CONSOLE_LOG" | LC_ALL=C grep -qa '[^[:print:][:cntrl:]]'; then
    FAILS=$((FAILS + 1)); log "FAIL serial 80x24: bytes above 7Fh reached the serial line"
  else PASSES=$((PASSES + 1)); log "PASS serial 80x24: nothing above 7Fh on the line"; fi
  guest_run "stty rows 25 cols 80"
}
SCENARIOS+=(scenario_static_serial_24_rows)

# The QEMU monitor shares the serial line (mon:stdio): Ctrl-A c switches to it and back.
monitor() {
  local command
  tmux_ send-keys -t guest C-a c
  sleep 0.3
  for command in "$@"; do
    tmux_ send-keys -t guest -l "$command" && tmux_ send-keys -t guest Enter
    sleep 0.15
  done
  tmux_ send-keys -t guest C-a c
  sleep 0.3
}
tty1_keys() { local k; for k in "$@"; do monitor "sendkey $k"; done; }

# The 80x25 cells of the visible screen as "row col char attr" lines (hex), from a dump of the
# VGA text memory (32 KiB from B8000h). The console may have scrolled its origin, so the screen
# is found by the lights row.
VGA_DUMP=""
tty1_dump() {
  VGA_DUMP=$WORK/vga-$1.bin
  rm -f "$VGA_DUMP"
  # Quoted: unquoted, the monitor reads "32768 /path" as a division.
  monitor "pmemsave 0xb8000 32768 \"$VGA_DUMP\""
  local i
  for ((i = 0; i < 30; i++)); do [ -s "$VGA_DUMP" ] && break; sleep 0.1; done
}
# Zeroes the text memory from the guest (the legacy VGA window is open to /dev/mem), so that a
# screen left behind by an earlier run and scrolled out of sight is not read as the live one.
TTY1_CLEAR='dd if=/dev/zero of=/dev/mem bs=4096 seek=184 count=8 2>/dev/null'
# Prints the cells of the screen in the last dump as "char attr" hex pairs, 2000 lines.
tty1_cells() {
  local offset
  offset=$(od -An -v -t x1 -w160 "$VGA_DUMP" | awk '
    { line = $0; gsub(/ /, "", line) }
    # "   ERR" as characters: 20 20 20 45 52 52 with attributes between.
    line ~ /^20..20..20..45..52..52/ { print (NR - 1) * 160; exit }')
  [ -n "$offset" ] || return 1
  od -An -v -t x1 -j "$offset" -N 4000 "$VGA_DUMP" | tr -s ' ' '\n' | sed '/^$/d' | paste -d ' ' - -
}
# cell ROW COL: "char attr" of a 1-based cell.
tty1_cell() { sed -n "$((($1 - 1) * 80 + $2))p" "$WORK/cells"; }
tty1_expect() {  # name row col "char attr"...: consecutive cells from (row, col)
  local name=$1 row=$2 col=$3 want got ok=1
  shift 3
  for want in "$@"; do
    got=$(tty1_cell "$row" "$col")
    [ "$got" = "$want" ] || { ok=0; log "  cell $row,$col is '$got', wanted '$want'"; }
    col=$((col + 1))
  done
  if [ $ok = 1 ]; then PASSES=$((PASSES + 1)); log "PASS $name"; else
    FAILS=$((FAILS + 1)); log "FAIL $name"; fi
}
# Waits until the text (plain characters) shows in text memory.
tty1_wait_for() {
  local text=$1 i pattern
  pattern=$(printf '%s' "$text" | od -An -v -t x1 | tr -d ' \n' | sed 's/../&../g')
  for ((i = 0; i < 40; i++)); do
    tty1_dump wait
    tty1_cells >"$WORK/cells" 2>/dev/null &&
      tr -d ' \t\n' <"$WORK/cells" | grep -q "$pattern" && return 0
    sleep 1
  done
  log "tty1: the screen never showed '$text'"
  return 1
}

# True when the recording of the PC speaker (a WAV file, written at power-off) is not silence.
speaker_sounded() { [ "$(tail -c +45 "$1" 2>/dev/null | tr -d '\000' | wc -c)" -gt 0 ]; }

scenario_vga_console() {
  if ! guest_run "[ -e /dev/tty1 ] && [ -d /usr/lib/locale/C.utf8 ]" 10 ||
    [ "$GUEST_RC" != 0 ]; then
    FAILS=$((FAILS + 1)); log "FAIL tty1: the guest has no VGA console or no locale"; return
  fi
  guest_run "$TTY1_CLEAR; printf '#DEVICE=1\\r\\n#SCAN_LBA=1\\r\\n#SCAN_STARTLBA=0\\r\\n#SCAN_ENDLBA=65535\\r\\n' >vorn.cfg; (setsid sh -c 'exec env LANG=C.UTF-8 TERM=linux vorn --ports <>/dev/tty1 >&0 2>&1' &)"
  tty1_wait_for "VORN>" || { FAILS=$((FAILS + 1)); return; }
  # Row 1: the lights' legend, dark grey (08h) where off; DRDY and DRSC lit (1Fh).
  tty1_expect "tty1: the lights row" 1 1 "20 08" "20 08" "20 08" "45 08" "52 08" "52 08" "20 08"
  tty1_expect "tty1: DRDY lit white on blue" 1 33 "44 1f" "52 1f" "44 1f" "59 1f"
  tty1_expect "tty1: row 2's start-up frame" 2 3 "5b 08" "20 08" "44 07"
  tty1_keys f2
  tty1_wait_for "Recalibrating... OK" || { FAILS=$((FAILS + 1)); return; }
  # After ID row 2 holds the template: "──S[" with the double line as CP437 C4h in dark grey.
  local col
  col=$(awk 'NR > 80 && NR <= 160 && $1 == "c4" { print NR - 80; exit }' "$WORK/cells")
  if [ -n "$col" ]; then
    tty1_expect "tty1: row 2's template frame (CP437 C4h)" 2 "$col" "c4 08" "c4 08" "53 08"
  else
    FAILS=$((FAILS + 1)); log "FAIL tty1: no C4h on row 2"
  fi
  tty1_keys f4
  tty1_wait_for "Scan Parameters" || { FAILS=$((FAILS + 1)); return; }
  tty1_keys f4
  tty1_wait_for "Done." || { FAILS=$((FAILS + 1)); return; }
  # The legend as the map draws it: the shades B0h-B2h in light grey, the full block DBh in
  # green, brown and light red.
  tty1_expect "tty1: legend ░" 5 61 "b0 07" "20 07" "2d 07"
  tty1_expect "tty1: legend ▒ ▓" 6 61 "b1 07"
  tty1_expect "tty1: legend ▓" 7 61 "b2 07"
  tty1_expect "tty1: legend █ green" 8 61 "db 02"
  tty1_expect "tty1: legend █ brown" 9 61 "db 06"
  tty1_expect "tty1: legend █ light red" 10 61 "db 0c"
  tty1_expect "tty1: legend TIME" 11 61 "3f 07" "3d 07" "54 07"
  # The map: the first cell of the first map row is a shade or a block in its class's colour.
  local map_cells
  map_cells=$(sed -n "$((2 * 80 + 1)),$((24 * 80))p" "$WORK/cells" |
    grep -cE '^(b0 07|b1 07|b2 07|db 02|db 06|db 0c)$')
  if [ "$map_cells" -ge 59 ]; then PASSES=$((PASSES + 1)); log "PASS tty1: $map_cells map cells"
  else FAILS=$((FAILS + 1)); log "FAIL tty1: only $map_cells map cells"; fi
  # The scan's closing tune went through KIOCSOUND on tty1 to the PC speaker.
  IMAGE_CHECKS+=("speaker_sounded \$WORK/speaker.wav")
  tty1_keys esc alt-x
  guest_run "sleep 1; pidof vorn || echo gone" 10
  grep -q gone <<<"$GUEST_OUT" || { FAILS=$((FAILS + 1)); log "FAIL tty1: VORN did not end"; }
}
SCENARIOS+=(scenario_vga_console)

# tty1 with no locale: the frames come through the line-drawing set (the kernel's VT100
# graphics map gives the same C4h glyph), the map's classes in ASCII.
scenario_vga_console_no_locale() {
  guest_run "$TTY1_CLEAR; (setsid sh -c 'exec env -u LANG TERM=linux vorn --ports <>/dev/tty1 >&0 2>&1' &)"
  tty1_wait_for "VORN>" || { FAILS=$((FAILS + 1)); return; }
  tty1_keys f2
  tty1_wait_for "Recalibrating... OK" || { FAILS=$((FAILS + 1)); return; }
  local col
  col=$(awk 'NR > 80 && NR <= 160 && $1 == "c4" { print NR - 80; exit }' "$WORK/cells")
  if [ -n "$col" ]; then
    tty1_expect "tty1, no locale: row 2's frame through the line-drawing set" 2 "$col" \
      "c4 08" "c4 08" "53 08"
  else
    FAILS=$((FAILS + 1)); log "FAIL tty1, no locale: no C4h on row 2"
  fi
  tty1_keys f4
  tty1_wait_for "Scan Parameters" || { FAILS=$((FAILS + 1)); return; }
  tty1_keys f4
  tty1_wait_for "Done." || { FAILS=$((FAILS + 1)); return; }
  tty1_expect "tty1, no locale: the legend in ASCII" 5 61 "2e 07" "20 07" "2d 07"
  tty1_expect "tty1, no locale: the slow classes" 8 61 "2b 02"
  tty1_expect "tty1, no locale: brown" 9 61 "25 06"
  tty1_expect "tty1, no locale: light red" 10 61 "23 0c"
  tty1_keys esc alt-x
  guest_run "sleep 1; pidof vorn || echo gone" 10
  grep -q gone <<<"$GUEST_OUT" || { FAILS=$((FAILS + 1)); log "FAIL tty1: VORN did not end"; }
}
SCENARIOS+=(scenario_vga_console_no_locale)
