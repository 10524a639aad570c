#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The guest benchmark: VORN's scan against sg_verify --bpc=255 over the same range, in one boot
# and on the same disks. By SG_IO on an AHCI disk, against sg_verify on that disk; by raw
# ports on the PIIX primary master, against sg_verify through the kernel's ata_piix, which is
# bound for the peer and unbound for VORN. Three rounds alternating, peer first; the medians,
# and their ratio as sg_verify's time over VORN's (at 1, VORN scans as fast as the peer).
# QEMU's READ VERIFY does no I/O, so the times are per-command costs. sg_verify's time is that
# of the range less that of one block, its start-up; VORN's is that of its pass alone. Both
# run on the CPU that takes the disks' interrupts: under TCG a completion on the other CPU
# costs either several times over, and which CPU a process lands on would decide the figure.
# On SG_IO each round also times the floor: the scan's READ VERIFY pass-through in a bare
# ioctl loop, on the block device as sg_verify sends and on the sg node as VORN does.
# Then the sector tools' rounds (bench_tools.sh), unless VORN_BENCH_SCAN_ONLY=1. A range of 0
# blocks leaves that bus's scan out.
# Usage: bench.sh [WORKDIR]; VORN_BENCH_SGIO_BLOCKS and VORN_BENCH_PORTS_BLOCKS set the range
# in 255-sector blocks (bench_tools.sh names the tools' variables). Exit 0 measured, 1 failed,
# 77 skipped (packages missing, not root).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=${1:-$ROOT/build-qemu-bench}
source "$HERE/lib.sh"
source "$HERE/bench_tools.sh"

QEMU_PACKAGES+=(sg3-utils)
SGIO_BLOCKS=${VORN_BENCH_SGIO_BLOCKS:-100000}
PORTS_BLOCKS=${VORN_BENCH_PORTS_BLOCKS:-20000}
ROUNDS=3
PIIX=0000:00:01.1  # the PIIX IDE function of QEMU's pc machine

qemu_require
mkdir -p "$WORK"
qemu_build "$ROOT" "$WORK/build" || exit 1
qemu_initramfs "$WORK" "$WORK/build" || exit 1
# Sparse: QEMU's verify never reads them. Sized to the range, 16 GiB at the least.
IMG_BYTES=$(((SGIO_BLOCKS > PORTS_BLOCKS ? SGIO_BLOCKS : PORTS_BLOCKS) * 255 * 512 + (1 << 20)))
((IMG_BYTES < 16 << 30)) && IMG_BYTES=$((16 << 30))
for d in bench-ide bench-sata; do rm -f "$WORK/$d.img" && truncate -s "$IMG_BYTES" "$WORK/$d.img"; done
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
qemu_boot "$WORK" \
  -drive "file=$WORK/bench-ide.img,if=none,format=raw,id=ide" \
  -device "ide-hd,drive=ide,bus=ide.0,unit=0,model=VORN BENCH IDE,serial=VQBIDE01" \
  -device ich9-ahci,id=ahci \
  -drive "file=$WORK/bench-sata.img,if=none,format=raw,id=sata" \
  -device "ide-hd,drive=sata,bus=ahci.0,model=VORN BENCH SATA,serial=VQBSATA01" || exit 1

fail() {
  log "bench: $*"
  printf '%s\n' "$GUEST_OUT" | tail -5 >&2
  exit 1
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(((${#} + 1) / 2))p"; }

# Each sets SECONDS_TAKEN (guest_run keeps its sequence in this shell: no $(...) around it).
# The seconds sg_verify takes over the first `blocks` blocks of `dev` (time -p, 10 ms steps),
# less those it takes for one block.
peer_seconds() {
  local dev=$1 blocks=$2 count whole one
  for count in $((blocks * 255)) 255; do
    guest_run "taskset 1 time -p sg_verify --lba=0 --count=$count --bpc=255 $dev" 600 &&
      [ "$GUEST_RC" = 0 ] || fail "sg_verify on $dev failed"
    one=$(grep -aoE '^real [0-9.]+' <<<"$GUEST_OUT" | awk '{print $2}')
    whole=${whole:-$one}
  done
  SECONDS_TAKEN=$(awk -v w="$whole" -v o="$one" 'BEGIN { print w - o }')
}
# The seconds VORN's pass over the same range takes, on the bus the flags name.
vorn_seconds() {
  local flags=$1 blocks=$2 line
  guest_run "taskset 1 vorn_guest_check $flags --device 1 --scan 0:$((blocks * 255 - 1))" 600 &&
    [ "$GUEST_RC" = 0 ] || fail "VORN's scan ($flags) failed"
  line=$(grep -aoE 'SCAN 1: [0-9.]+ s, [0-9]+ blocks, [0-9]+ flagged' <<<"$GUEST_OUT")
  [ -n "$line" ] || fail "VORN's scan ($flags) printed no time"
  grep -q " $blocks blocks, 0 flagged" <<<"$line" || fail "VORN's scan ($flags): $line"
  SECONDS_TAKEN=$(awk '{print $3}' <<<"$line")
}
# The seconds the bare verify loop takes over the same range, through `node` (the tools'
# floor runner, bench_tools.sh, with the scan's command).
floor_seconds() {
  guest_tool_seconds floor verify "--sgio 1:/dev/vsata --floor-on $1" $(($2 * 255))
}
# Sets DISK to the node ata_piix gave the benchmark's IDE disk, once it has probed.
piix_disk() {
  guest_run 'for i in $(seq 100); do for b in /sys/block/sd*; do
    grep -qs "BENCH IDE" $b/device/model && echo DISK=/dev/${b##*/} && break 2; done; sleep 0.1; done' 30
  DISK=$(grep -aoE '^DISK=/dev/sd[a-z]+' <<<"$GUEST_OUT" | cut -d= -f2 | head -1)
  [ -n "$DISK" ] || fail "ata_piix did not bring up the IDE disk"
}
report() {
  local bus=$1 peer=$2 vorn=$3 target=$4 blocks=$5
  awk -v b="$bus" -v p="$peer" -v v="$vorn" -v t="$target" -v n="$blocks" 'BEGIN {
    printf "BENCH %s: %d blocks of 255 sectors; sg_verify %.3f s, VORN %.3f s (medians of 3); ratio %.2f (target %s); VORN %.1f us per block\n",
      b, n, p, v, p / v, t, v / n * 1e6 }' | tee -a "$WORK/bench.txt"
}

: >"$WORK/bench.txt"
declare -a PEER VORN FLOOR NODE
for ((r = 0; r < ROUNDS && SGIO_BLOCKS > 0; r++)); do
  peer_seconds /dev/vsata "$SGIO_BLOCKS"
  PEER[r]=$SECONDS_TAKEN
  floor_seconds /dev/vsata "$SGIO_BLOCKS"
  FLOOR[r]=$SECONDS_TAKEN
  vorn_seconds "--sgio 1:/dev/vsata" "$SGIO_BLOCKS"
  VORN[r]=$SECONDS_TAKEN
  floor_seconds /dev/vsata-sg "$SGIO_BLOCKS"
  NODE[r]=$SECONDS_TAKEN
  log "sgio round $((r + 1)): sg_verify ${PEER[r]} s, floor ${FLOOR[r]} s (sg node ${NODE[r]} s), VORN ${VORN[r]} s"
done
((SGIO_BLOCKS > 0)) && report "sgio (AHCI)" "$(median "${PEER[@]}")" "$(median "${VORN[@]}")" ">= 1.1" "$SGIO_BLOCKS" &&
  awk -v f="$(median "${FLOOR[@]}")" -v g="$(median "${NODE[@]}")" -v v="$(median "${VORN[@]}")" \
    -v n="$SGIO_BLOCKS" 'BEGIN { printf "BENCH sgio floor: the verify loop %.3f s on the block device, %.3f s on the sg node (medians of 3); floor/VORN %.2f and %.2f; %.1f and %.1f us per block\n",
      f, g, f / v, g / v, f / n * 1e6, g / n * 1e6 }' | tee -a "$WORK/bench.txt"

guest_run "insmod /lib/modules/ata_piix.ko"
for ((r = 0; r < ROUNDS && PORTS_BLOCKS > 0; r++)); do
  piix_disk
  peer_seconds "$DISK" "$PORTS_BLOCKS"
  PEER[r]=$SECONDS_TAKEN
  guest_run "echo $PIIX > /sys/bus/pci/drivers/ata_piix/unbind"
  vorn_seconds --ports "$PORTS_BLOCKS"
  VORN[r]=$SECONDS_TAKEN
  guest_run "echo $PIIX > /sys/bus/pci/drivers/ata_piix/bind"
  log "ports round $((r + 1)): sg_verify ${PEER[r]} s (ata_piix, $DISK), VORN ${VORN[r]} s"
done
((PORTS_BLOCKS > 0)) &&
  report "ports (PIIX)" "$(median "${PEER[@]}")" "$(median "${VORN[@]}")" ">= 1.5" "$PORTS_BLOCKS"
[ "${VORN_BENCH_SCAN_ONLY:-0}" = 1 ] || tools_bench
qemu_poweroff
