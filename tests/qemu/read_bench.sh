#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The read scan's guest benchmark, on one AHCI disk by SG_IO, in one boot: VORN's read pass
# against `dd if=DISK of=/dev/null bs=128k` and against badblocks' read-only test (255 sectors
# a read, as VORN's blocks) over the same bytes; three rounds alternating, the medians and
# their ratios as the peer's time over VORN's (at 1, VORN reads as fast as the peer). The
# image is sparse: QEMU reads zeros from the host's page cache, so the figures are the cost of
# a command and its data through the guest kernel, not of a medium. First the probe of what
# limits it: a PIO data-in pass-through against a DMA one (vorn_guest_check --read-probe).
# Usage: read_bench.sh [WORKDIR]; VORN_BENCH_READ_UNITS sets the range in units of 256 blocks
# of 255 sectors (255 reads of 128 KiB each). Exit 0 measured, 1 failed, 77 skipped.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=${1:-$ROOT/build-qemu-read-bench}
source "$HERE/lib.sh"

UNITS=${VORN_BENCH_READ_UNITS:-32}
BLOCKS=$((UNITS * 256))
SECTORS=$((BLOCKS * 255))
ROUNDS=3

qemu_require
command -v badblocks >/dev/null || { log "read benchmark skipped: no badblocks (e2fsprogs)"; exit 77; }
mkdir -p "$WORK"
qemu_build "$ROOT" "$WORK/build" || exit 1
qemu_initramfs "$WORK" "$WORK/build" || exit 1
rm -f "$WORK/bench-sata.img" && truncate -s 16G "$WORK/bench-sata.img"
# The probe's second disk: blkdebug fails every read of sector 1000.
image_make "$WORK/probe.img" PROBE
printf '[inject-error]\nevent = "read_aio"\nerrno = "5"\nsector = "1000"\n' >"$WORK/probe.conf"
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
qemu_boot "$WORK" -device ich9-ahci,id=ahci \
  -drive "file=$WORK/bench-sata.img,if=none,format=raw,id=sata" \
  -device "ide-hd,drive=sata,bus=ahci.0,model=VORN BENCH SATA,serial=VQBSATA01" \
  -drive "file=blkdebug:$WORK/probe.conf:$WORK/probe.img,if=none,format=raw,id=probe" \
  -device "ide-hd,drive=probe,bus=ahci.1,model=VORN PROBE SPARE,serial=VQBSPARE01" || exit 1

fail() {
  log "read bench: $*"
  printf '%s\n' "$GUEST_OUT" | tail -5 >&2
  exit 1
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(((${#} + 1) / 2))p"; }
# Sets SECONDS_TAKEN to the real time of a guest command (time -p), dropping the page cache
# first so that no peer reads from the guest's memory.
timed() {
  guest_run "echo 3 > /proc/sys/vm/drop_caches; taskset 1 time -p $1" 900 && [ "$GUEST_RC" = 0 ] ||
    fail "$1 failed"
  SECONDS_TAKEN=$(grep -aoE '^real [0-9.]+' <<<"$GUEST_OUT" | awk '{print $2}')
}
vorn_read_seconds() {
  local line
  guest_run "taskset 1 vorn_guest_check --sgio 1:/dev/vsata --device 1 --scan 0:$((SECTORS - 1)) --read" 900 &&
    [ "$GUEST_RC" = 0 ] || fail "VORN's read scan failed"
  line=$(grep -aoE 'SCAN 1: [0-9.]+ s, [0-9]+ blocks, [0-9]+ flagged' <<<"$GUEST_OUT")
  grep -q " $BLOCKS blocks, 0 flagged" <<<"$line" || fail "VORN's read scan: $line"
  SECONDS_TAKEN=$(awk '{print $3}' <<<"$line")
}

# What limits the read scan over SG_IO: one 255-sector pass-through, CK_COND set as VORN's,
# in the PIO data-in form the read scan sends (READ SECTORS EXT) against the DMA form (READ
# DMA EXT), timed in turn in one process; and what each returns for the block 765-1019 of the
# disk that fails sector 1000: status, error, the LBA in the registers, the data moved.
guest_run "taskset 1 vorn_guest_check --read-probe /dev/vsata 256 /dev/vscratch 765" 900 &&
  [ "$GUEST_RC" = 0 ] || fail "the read probe failed"
grep -a '^PROBE' <<<"$GUEST_OUT" | tee "$WORK/read_probe.txt"
# The same commands through the disk's sg node, the way VORN's shim sends them.
guest_run "taskset 1 vorn_guest_check --read-probe /dev/vsata-sg 256" 900 &&
  [ "$GUEST_RC" = 0 ] || fail "the read probe on the sg node failed"
grep -a '^PROBE' <<<"$GUEST_OUT" | sed 's/^PROBE /PROBE sg node: /' | tee -a "$WORK/read_probe.txt"

declare -a DD BB VR
for ((r = 0; r < ROUNDS; r++)); do
  timed "dd if=/dev/vsata of=/dev/null bs=128k count=$((UNITS * 255))"
  DD[r]=$SECONDS_TAKEN
  timed "badblocks -b 512 -c 255 /dev/vsata $((SECTORS - 1)) 0"
  BB[r]=$SECONDS_TAKEN
  vorn_read_seconds
  VR[r]=$SECONDS_TAKEN
  log "round $((r + 1)): dd ${DD[r]} s, badblocks ${BB[r]} s, VORN read ${VR[r]} s"
done
awk -v d="$(median "${DD[@]}")" -v b="$(median "${BB[@]}")" -v v="$(median "${VR[@]}")" \
  -v n="$BLOCKS" 'BEGIN {
  printf "READ BENCH sgio (AHCI): %d blocks of 255 sectors (%.0f MiB); dd bs=128k %.3f s, badblocks -c 255 %.3f s, VORN read %.3f s (medians of 3); dd/VORN %.2f, badblocks/VORN %.2f; VORN %.1f MB/s\n",
    n, n * 255 * 512 / 1048576, d, b, v, d / v, b / v, n * 255 * 512 / v / 1e6 }' |
  tee "$WORK/read_bench.txt"
qemu_poweroff
