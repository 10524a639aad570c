#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real buses against QEMU's ATA disks: boots a guest with disks on the PIIX primary and
# secondary masters, two on isa-ide add-on port sets (9400h/9802h, 9C00h/A002h) and three on
# AHCI, runs the checks and VORN itself on its serial console, then checks the images after
# power-off.
# Usage: run.sh [WORKDIR]. Exit 0 passed, 1 failed, 77 skipped (packages missing, not root;
# .ci/run installs the packages).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=${1:-$ROOT/build-qemu}
source "$HERE/lib.sh"
source "$HERE/scenarios.sh"
source "$HERE/console_scenarios.sh"
# VORN_QEMU_SCENARIOS="scenario_a scenario_b" runs only those (while working on them).
[ -n "${VORN_QEMU_SCENARIOS:-}" ] && read -ra SCENARIOS <<<"$VORN_QEMU_SCENARIOS"

qemu_require
mkdir -p "$WORK"
qemu_build "$ROOT" "$WORK/build" || exit 1
qemu_initramfs "$WORK" "$WORK/build" || exit 1

image_make "$WORK/pri.img" PRIMARY
image_make "$WORK/isa0.img" ADDON-9400
image_make "$WORK/isa1.img" ADDON-9C00
image_make "$WORK/sata.img" SATA
image_make "$WORK/busy.img" BUSY
image_make "$WORK/scratch.img" SCRATCH-IDE
image_make "$WORK/scratch-sata.img" SCRATCH-SATA
image_make "$WORK/scsi.img" SCSI
wide_images "$WORK"
declare -A SUM
for d in pri isa0 isa1 sata; do SUM[$d]=$(image_sum "$WORK/$d.img"); done

disk() {  # file, bus, model, serial
  printf '%s\n' -drive "file=$WORK/$1.img,if=none,format=raw,id=$1" \
    -device "ide-hd,drive=$1,bus=$2,model=$3,serial=$4"
}
mapfile -t DISKS < <(
  disk pri ide.0 "VORN-QEMU PRIMARY" VQPRI01
  disk scratch ide.1 "VORN-QEMU SCRATCH" VQSCR01
  printf '%s\n' -device isa-ide,id=isa0,iobase=0x9400,iobase2=0x9802,irq=5
  disk isa0 isa0.0 "VORN-QEMU ADDON-9400" VQISA01
  printf '%s\n' -device isa-ide,id=isa1,iobase=0x9C00,iobase2=0xA002,irq=10
  disk isa1 isa1.0 "VORN-QEMU ADDON-9C00" VQISA02
  printf '%s\n' -device ich9-ahci,id=ahci
  disk sata ahci.0 "VORN-QEMU SATA" VQSATA01
  disk busy ahci.1 "VORN-QEMU BUSY" VQBUSY01
  disk scratch-sata ahci.2 "VORN-QEMU SPARE" VQSCR02
  wide_disks
  # A disk that takes no ATA commands: virtio-scsi.
  printf '%s\n' -device virtio-scsi-pci,id=vscsi \
    -drive "file=$WORK/scsi.img,if=none,format=raw,id=scsi" \
    -device "scsi-hd,drive=scsi,bus=vscsi.0,product=VORN SCSI DISK"
)

trap 'tmux_ kill-server 2>/dev/null || true' EXIT
START=$(date +%s)
# A VGA card for tty1, the text console whose memory console_scenarios.sh reads back, and the
# PC speaker recorded to a file.
qemu_boot "$WORK" "${DISKS[@]}" -device VGA -audiodev "wav,id=speaker,path=$WORK/speaker.wav" \
  -machine pcspk-audiodev=speaker || exit 1
log "guest up after $(($(date +%s) - START)) s"

for s in "${SCENARIOS[@]}"; do "$s"; done
qemu_poweroff

# Nothing that VORN and the checks did may have changed a disk: they only read, and what
# they tried to change (SET MAX, security) the disk refused.
for d in pri isa0 isa1 sata; do
  if [ "$(image_sum "$WORK/$d.img")" = "${SUM[$d]}" ]; then
    PASSES=$((PASSES + 1))
  else
    FAILS=$((FAILS + 1))
    log "FAIL image $d.img changed"
  fi
done
# What the scenarios wrote, where they wrote it.
for check in "${IMAGE_CHECKS[@]}"; do
  if eval "$check"; then
    PASSES=$((PASSES + 1))
  else
    FAILS=$((FAILS + 1))
    log "FAIL after power-off: $check"
  fi
done
log "QEMU run took $(($(date +%s) - START)) s"
echo "qemu: $PASSES passed, $FAILS failed"
[ "$FAILS" -eq 0 ]
