#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The read scan against read errors injected by QEMU's blkdebug driver: a PIIX disk by raw
# ports and an AHCI disk by SG_IO, each failing at three single sectors and a run of ten. The
# read scan must fail the blocks that hold them with the error QEMU reports (ABRT), badblocks
# must list exactly those sectors of the AHCI disk, the scan report's mapfile read by
# ddrescuelog must list exactly them on both buses, and with remap on an error that fails once
# is repaired. The verify scan of the same disk finds nothing: QEMU does not read for it.
# Usage: read_scan.sh [WORKDIR]. Exit 0 passed, 1 failed, 77 skipped.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=${1:-$ROOT/build-qemu-read}
source "$HERE/lib.sh"

SINGLES=(1000 20000 40001)
RUN_FROM=50000  # ten sectors
RANGE_END=65535
BAD=("${SINGLES[@]}" $(seq "$RUN_FROM" $((RUN_FROM + 9))))

qemu_require
command -v badblocks >/dev/null || { log "QEMU read scan skipped: no badblocks (e2fsprogs)"; exit 77; }
# The mapfile's reader, on the host.
command -v ddrescuelog >/dev/null || "$ROOT/tools/ensure-packages" gddrescue >/dev/null 2>&1 ||
  log "(no ddrescuelog: the mapfile checks are skipped; apt-get install gddrescue)"
mkdir -p "$WORK"
qemu_build "$ROOT" "$WORK/build" || exit 1
qemu_initramfs "$WORK" "$WORK/build" || exit 1

# blkdebug rules: every read that touches a bad sector fails with EIO; `once` fails only the
# first such read.
blkdebug_rules() {
  local file=$1 once=$2 sector
  : >"$file"
  for sector in "${BAD[@]}"; do
    printf '[inject-error]\nevent = "read_aio"\nerrno = "5"\nsector = "%s"\nonce = "%s"\n\n' \
      "$sector" "$once" >>"$file"
  done
}
blkdebug_rules "$WORK/bad.conf" off
blkdebug_rules "$WORK/once.conf" on
for d in ide sata once; do image_make "$WORK/$d.img" "READ-$d"; done
disk() {  # file, rules, bus, model, serial
  printf '%s\n' -drive "file=blkdebug:$WORK/$2:$WORK/$1.img,if=none,format=raw,id=$1" \
    -device "ide-hd,drive=$1,bus=$3,model=$4,serial=$5"
}
mapfile -t DISKS < <(
  disk ide bad.conf ide.0 "VORN-QEMU PRIMARY" VQRD01
  printf '%s\n' -device ich9-ahci,id=ahci
  disk sata bad.conf ahci.0 "VORN-QEMU SATA" VQRD02
  disk once once.conf ahci.1 "VORN-QEMU SPARE" VQRD03
)

trap 'tmux_ kill-server 2>/dev/null || true' EXIT
qemu_boot "$WORK" "${DISKS[@]}" || exit 1

# The blocks of 255 sectors from 0 that hold one of `sectors`, as the log names them.
blocks_of() {
  local s start
  for s in "$@"; do
    start=$((s / 255 * 255))
    printf ' ! ABRT ERROR  in (%s - %s)\n' "$start" $((start + 256))
  done | sort -u
}

# A scan of 0-RANGE_END by `flags`, in `mode` (#SCAN_READ), remap as asked; vorn.log kept.
vorn_scan() {
  local name=$1 flags=$2 read=$3 remap=${4:-0}
  guest_run "rm -rf vorn-reports"
  vorn_start_with_config "#DEVICE=1 #SCAN_LOG=1 #SCAN_LBA=1 #SCAN_READ=$read #SCAN_STARTLBA=0 \
#SCAN_ENDLBA=$RANGE_END" "$flags"
  vorn_expect "$name: VORN starts" "VORN>" 30 || { vorn_exit; return 1; }
  vorn_keys F4
  vorn_expect "$name: the parameters" "Scan Parameters" 30 || { vorn_exit; return 1; }
  # Remap is the fifth line.
  if [ "$remap" = 1 ]; then vorn_keys Down Down Down Down Space; fi
  vorn_keys F4
  vorn_expect "$name: the scan ends" "Done\." 300
  vorn_exit
}

# The report's mapfile of the scan just run, read by ddrescuelog on the host: the read scan
# reads on inside each failed block, so every bad sector is there, the run of ten whole, and
# nothing of the range is left unknown.
mapfile_lists_the_sectors() {
  local bus=$1 map=$WORK/$1.map want got unknown
  command -v ddrescuelog >/dev/null || { log "SKIP $bus: the mapfile (no ddrescuelog)"; return; }
  guest_run "cat vorn-reports/*.map" 20
  printf '%s\n' "$GUEST_OUT" >"$map"
  want=$(printf '%s\n' "${BAD[@]}" | sort -n)
  got=$(ddrescuelog -l- -b512 "$map" 2>&1)
  unknown=$(ddrescuelog -l/ -b512 "$map" 2>&1)
  if [ "$got" = "$want" ] && [ -z "$unknown" ]; then
    PASSES=$((PASSES + 1)); log "PASS $bus: ddrescuelog lists exactly the bad sectors of the report's mapfile"
  else
    FAILS=$((FAILS + 1)); log "FAIL $bus: ddrescuelog -l- said:"; printf '%s\n' "$got" | sed 's/^/    /' >&2
    log "  and -l/ (not scraped):"; printf '%s\n' "$unknown" | head -5 | sed 's/^/    /' >&2
  fi
}

read_scan_finds_the_blocks() {
  local bus=$1 flags=$2 want got
  vorn_scan "$bus read" "$flags" 1 || return
  guest_run "cat vorn.log" 20
  # The error lines only: the slower PIO of raw ports under QEMU also raises speed labels.
  want=$(blocks_of "${BAD[@]}")
  got=$(grep -aoE ' ! [A-Z0-9]+ +ERROR.*' <<<"$GUEST_OUT" | sort -u)
  if [ "$got" = "$want" ] && grep -qa "LBA scan from 0 (read)" <<<"$GUEST_OUT"; then
    PASSES=$((PASSES + 1)); log "PASS $bus: the read scan fails exactly the blocks of the bad sectors"
  else
    FAILS=$((FAILS + 1)); log "FAIL $bus: read scan lines:"; printf '%s\n' "$got" | sed 's/^/    /' >&2
    log "  wanted:"; printf '%s\n' "$want" | sed 's/^/    /' >&2
  fi
  mapfile_lists_the_sectors "$bus"
  vorn_scan "$bus verify" "$flags" 0 || return
  guest_expect "$bus: the verify scan does not see them (QEMU does not read)" "cat vorn.log" 0 \
    "LBA scan from 0$" "No warnings, no errors\."
}

read_scan_finds_the_blocks ports --ports
read_scan_finds_the_blocks sgio "--sgio 1:/dev/vsata"

# The peer: badblocks' read-only test through the kernel, 512-byte blocks. The kernel reads
# through its page cache in 4 KiB pages, so badblocks lists every sector of each page that
# holds a bad one; those pages must be exactly the bad sectors' and fall in the blocks the read
# scan failed.
guest_run "dmesg -n 1; badblocks -b 512 /dev/vsata $RANGE_END 0 2>/dev/null" 300
listed=$(grep -aE '^ *[0-9]+ *$' <<<"$GUEST_OUT" | tr -d ' ')
pages=$(for s in "${BAD[@]}"; do seq $((s / 8 * 8)) $((s / 8 * 8 + 7)); done | sort -nu)
if [ -n "$listed" ] && [ "$listed" = "$pages" ] &&
  [ "$(blocks_of $listed)" = "$(blocks_of "${BAD[@]}")" ]; then
  PASSES=$((PASSES + 1)); log "PASS badblocks lists the pages of exactly the injected sectors"
else
  FAILS=$((FAILS + 1)); log "FAIL badblocks said:"; printf '%s\n' "$listed" | sed 's/^/    /' >&2
fi

# An error that fails once: the remapper's read of the sector succeeds, it rewrites it, and the
# block's second read passes.
vorn_scan "sgio remap" "--sgio 1:/dev/vscratch" 1 1 &&
  guest_expect "sgio: the remap repairs what failed once" "cat vorn.log" 0 \
    "ABRT ERROR  in \(765 - 1021\)" "Remap\.\.\. 1" "Ok, repaired\."

qemu_poweroff
echo "qemu read scan: $PASSES passed, $FAILS failed"
[ "$FAILS" -eq 0 ]
