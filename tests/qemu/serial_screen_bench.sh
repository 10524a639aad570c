#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the scan's screen costs on the guest's serial console (ttyS0, set to 115200 baud): one
# range of an AHCI disk by SG_IO (and, with VORN_SERIAL_BENCH_PORTS_BLOCKS, of the PIIX
# primary master by raw ports), scanned by VORN's pass four ways in each round:
#   console  the screen on the serial console, as VORN draws it there;
#   unpaced  the same, every update sent as a fast terminal gets them (as before the budget);
#   pty      the same screen into a pseudo-terminal drained on the other CPU: no serial line;
#   paced-pty  the pty, its updates spaced as on the console: the line's cost apart;
#   none     no terminal at all (the keys a headless run's).
# Each round runs them in another order (rotated), so that none always follows the same one.
# Five rounds (VORN_SERIAL_BENCH_ROUNDS); each share is (with - without) / with within a round,
# where the four runs follow each other, and the median of the rounds' shares is reported (the
# host's load drifts between rounds more than the screen costs). "pty" is the fair "without"
# for the console's line (the screen is drawn and sent all the same, only the line differs);
# "none" also takes away drawing and the key polls. The bytes the console was sent are the
# growth of QEMU's console log over the scan, per second of the scan.
# Usage: serial_screen_bench.sh [WORKDIR]; VORN_SERIAL_BENCH_BLOCKS sets the SG_IO range in
# 255-sector blocks (default 150000). Exit 0 measured, 1 failed, 77 skipped.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=${1:-$ROOT/build-qemu-serial-bench}
source "$HERE/lib.sh"

SGIO_BLOCKS=${VORN_SERIAL_BENCH_BLOCKS:-150000}
PORTS_BLOCKS=${VORN_SERIAL_BENCH_PORTS_BLOCKS:-0}
ROUNDS=${VORN_SERIAL_BENCH_ROUNDS:-5}
MODES=(console unpaced pty paced-pty none)

qemu_require
mkdir -p "$WORK"
# Built first with JOBS jobs (4 unless set), so that qemu_build finds the targets up to date.
cmake -S "$ROOT" -B "$WORK/build" -DCMAKE_BUILD_TYPE=Release -DVORN_STATIC=ON -DVORN_TESTS=OFF \
  -DVORN_BENCHMARKS=OFF -DVORN_GUEST_TOOLS=ON >"$WORK/build.log" 2>&1 &&
  cmake --build "$WORK/build" -j "${JOBS:-4}" --target vorn vorn_guest_check >>"$WORK/build.log" 2>&1 ||
  { tail -30 "$WORK/build.log" >&2; exit 1; }
qemu_build "$ROOT" "$WORK/build" || exit 1
qemu_initramfs "$WORK" "$WORK/build" || exit 1
IMG_BYTES=$(((SGIO_BLOCKS > PORTS_BLOCKS ? SGIO_BLOCKS : PORTS_BLOCKS) * 255 * 512 + (1 << 20)))
for d in bench-ide bench-sata; do rm -f "$WORK/$d.img" && truncate -s "$IMG_BYTES" "$WORK/$d.img"; done
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
qemu_boot "$WORK" \
  -drive "file=$WORK/bench-ide.img,if=none,format=raw,id=ide" \
  -device "ide-hd,drive=ide,bus=ide.0,unit=0,model=VORN BENCH IDE,serial=VQBIDE01" \
  -device ich9-ahci,id=ahci \
  -drive "file=$WORK/bench-sata.img,if=none,format=raw,id=sata" \
  -device "ide-hd,drive=sata,bus=ahci.0,model=VORN BENCH SATA,serial=VQBSATA01" || exit 1

fail() {
  log "serial screen bench: $*"
  printf '%s\n' "$GUEST_OUT" | tail -5 >&2
  exit 1
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(((${#} + 1) / 2))p"; }

# The guest mounts no devpts of its own: the pty runs need one.
guest_run "mkdir -p /dev/pts; mount -t devpts devpts /dev/pts; stty -F /dev/ttyS0 115200; stty -F /dev/ttyS0" 20
SPEED=$(grep -aoE 'speed [0-9]+' <<<"$GUEST_OUT" | awk '{print $2}' | tail -1)
[ "$SPEED" = 115200 ] || fail "ttyS0 is at '$SPEED' baud, not 115200"

# Sets SECONDS_TAKEN (VORN's pass alone) and BYTES (what the console was sent meanwhile, the
# command's echo and its result line included: under 200 bytes).
scan_once() {
  local flags=$1 blocks=$2 screen=$3 line from
  from=$(wc -c <"$CONSOLE_LOG")
  guest_run "taskset 1 vorn_guest_check $flags --device 1 --scan 0:$((blocks * 255 - 1)) --screen $screen" 900 &&
    [ "$GUEST_RC" = 0 ] || fail "VORN's scan ($flags, $screen) failed"
  BYTES=$(($(wc -c <"$CONSOLE_LOG") - from))
  line=$(grep -aoE 'SCAN 1: [0-9.]+ s, [0-9]+ blocks, [0-9]+ flagged' <<<"$GUEST_OUT")
  grep -q " $blocks blocks, 0 flagged" <<<"$line" || fail "VORN's scan ($flags, $screen): $line"
  SECONDS_TAKEN=$(awk '{print $3}' <<<"$line")
}

: >"$WORK/serial_screen_bench.txt"
share() { awk -v w="$1" -v o="$2" 'BEGIN { printf "%.4f", (w - o) / w * 100 }'; }
measure() {
  local name=$1 flags=$2 blocks=$3 r mode
  declare -A TIMES RATES
  local -a CP UP CN UN QP QN
  for ((r = 0; r < ROUNDS; r++)); do
    local i
    for ((i = 0; i < ${#MODES[@]}; i++)); do
      mode=${MODES[(i + r) % ${#MODES[@]}]}
      scan_once "$flags" "$blocks" "$mode"
      TIMES[$mode]=$SECONDS_TAKEN
      RATES[$mode]+="$(awk -v b="$BYTES" -v s="$SECONDS_TAKEN" 'BEGIN { printf "%.0f", b / s }') "
      log "$name round $((r + 1)) $mode: $SECONDS_TAKEN s, $BYTES bytes"
    done
    CP[r]=$(share "${TIMES[console]}" "${TIMES[pty]}")
    UP[r]=$(share "${TIMES[unpaced]}" "${TIMES[pty]}")
    CN[r]=$(share "${TIMES[console]}" "${TIMES[none]}")
    UN[r]=$(share "${TIMES[unpaced]}" "${TIMES[none]}")
    QP[r]=$(share "${TIMES[console]}" "${TIMES[paced-pty]}")
    QN[r]=$(share "${TIMES[paced-pty]}" "${TIMES[none]}")
    log "$name round $((r + 1)) shares: console ${CP[r]} % over pty, ${CN[r]} % over none, ${QP[r]} % over paced-pty; unpaced ${UP[r]} %, ${UN[r]} %; paced-pty over none ${QN[r]} %"
  done
  awk -v name="$name" -v blocks="$blocks" -v rounds="$ROUNDS" -v cb="$(median ${RATES[console]})" \
    -v ub="$(median ${RATES[unpaced]})" -v cp="$(median "${CP[@]}")" -v up="$(median "${UP[@]}")" \
    -v cn="$(median "${CN[@]}")" -v un="$(median "${UN[@]}")" -v qp="$(median "${QP[@]}")" \
    -v qn="$(median "${QN[@]}")" 'BEGIN {
    printf "SERIAL SCREEN %s: %d blocks of 255 sectors at 115200 baud, medians of %d rounds: the console sent %d bytes/s (unpaced %d); its share of the scan %.1f %% over pty, %.1f %% over paced-pty, %.1f %% over none (unpaced %.1f %% over pty, %.1f %% over none); paced-pty over none %.1f %%; target 5 %%\n",
      name, blocks, rounds, cb, ub, cp, qp, cn, up, un, qn }' | tee -a "$WORK/serial_screen_bench.txt"
}

measure "sgio (AHCI)" "--sgio 1:/dev/vsata" "$SGIO_BLOCKS"
if [ "$PORTS_BLOCKS" -gt 0 ]; then measure "ports (PIIX)" --ports "$PORTS_BLOCKS"; fi
qemu_poweroff
