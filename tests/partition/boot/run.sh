#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The boot record that FDISK builds, booted by QEMU's BIOS (SeaBIOS, no kernel) from a disk
# whose partition holds a probe sector (probe_sector.asm): the probe prints what the loader
# handed over, the loader prints its messages, and each case reads the VGA text screen back
# through QMP (pmemsave of B8000h) and counts the BIOS's sector reads and disk resets in
# QEMU's trace.
# Read errors come from QEMU's blkdebug driver.
# Usage: run.sh WRITE_BOOT_RECORD PROBE_SECTOR WORKDIR. Exit 0 passed, 1 failed, 77 skipped.
set -uo pipefail
WRITE_BOOT_RECORD=$1
PROBE=$2
WORK=$3

log() { printf '%s\n' "$*" >&2; }

if ! command -v qemu-system-x86_64 >/dev/null; then
  log "boot tests skipped: no qemu-system-x86_64 (apt-get install qemu-system-x86)"
  exit 77
fi

TOTAL=32130  # two cylinders: the partition is sectors 63-32129
ENTRY=(446 462 478 494)
WAIT_SECONDS=30

rm -rf "$WORK" && mkdir -p "$WORK" || exit 1

# --- Disk images ---------------------------------------------------------------------------

put_hex() {  # file, offset, hex bytes ("80 01 ...")
  local file=$1 offset=$2 hex bytes='' b
  shift 2
  for b in $*; do bytes+="\\x$b"; done
  printf "$bytes" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
zero_sector() { dd if=/dev/zero of="$1" bs=512 seek="$2" count=1 conv=notrunc status=none; }
copy_entry() {  # file, from, to (entry numbers 1-4)
  dd if="$1" bs=1 skip="${ENTRY[$2 - 1]}" count=16 status=none |
    dd of="$1" bs=1 seek="${ENTRY[$3 - 1]}" conv=notrunc status=none
}
clear_entry() { dd if=/dev/zero of="$1" bs=1 seek="${ENTRY[$2 - 1]}" count=16 conv=notrunc status=none; }
set_status() { put_hex "$1" "${ENTRY[$2 - 1]}" "$3"; }            # file, entry, hex
set_type() { put_hex "$1" $((${ENTRY[$2 - 1]} + 4)) "$3"; }        # file, entry, hex
set_first() { put_hex "$1" $((${ENTRY[$2 - 1]} + 8)) "$3"; }       # file, entry, 4 hex bytes
probe_at() {  # file, lba, copy letter
  dd if="$PROBE" of="$1" bs=512 seek="$2" conv=notrunc status=none
  printf '%s' "$3" | dd of="$1" bs=1 seek=$(($2 * 512 + 3)) conv=notrunc status=none
}

# FDISK's image in sector 0; the probe in the partition's first sector (P), in the FAT32
# backup 6 sectors on (B), and at sector 126 (L), which a case names only in the entry's
# first-sector field, to tell an LBA read from a CHS read of the same entry.
BASE=$WORK/base.img
truncate -s $((TOTAL * 512)) "$BASE"
"$WRITE_BOOT_RECORD" "$TOTAL" "$WORK/mbr.bin" || exit 1
dd if="$WORK/mbr.bin" of="$BASE" conv=notrunc status=none
probe_at "$BASE" 63 P
probe_at "$BASE" 69 B
probe_at "$BASE" 126 L

# --- Running one case ----------------------------------------------------------------------

QEMU_PID=
trap '[ -n "$QEMU_PID" ] && kill "$QEMU_PID" 2>/dev/null' EXIT

# The 80x25 text screen as UTF-8 lines.
screen_text() {
  od -An -v -tx1 -w2 "$1" | while read -r char _; do printf "\\x$char"; done |
    tr '\0' ' ' | iconv -f CP866 -t UTF-8 | fold -w 80
}

# Boots `dir`/disk.img (through blkdebug when `dir`/errors.conf exists) until the screen shows
# `pattern` or WAIT_SECONDS pass, then quits QEMU. Leaves the screen in `dir`/screen.txt, the
# same rows trimmed and joined by "|" in `dir`/screen.flat, and the IDE trace (sector reads,
# device control writes) in `dir`/trace.log.
boot() {
  local dir=$1 pattern=$2 drive n=0 i
  drive="if=ide,format=raw,file=$dir/disk.img"
  if [ -e "$dir/errors.conf" ]; then
    drive="if=ide,format=raw,file.driver=blkdebug,file.config=$dir/errors.conf"
    drive+=",file.image.filename=$dir/disk.img"
  fi
  mkfifo "$dir/qmp.in"
  qemu-system-x86_64 -M pc -accel tcg -m 16 -nodefaults -vga std -display none -no-reboot \
    -drive "$drive" -qmp stdio -D "$dir/trace.log" -trace ide_sector_read -trace ide_ctrl_write \
    <"$dir/qmp.in" >"$dir/qmp.out" 2>"$dir/qemu.err" &
  QEMU_PID=$!
  exec 3>"$dir/qmp.in"
  echo '{"execute":"qmp_capabilities"}' >&3
  for ((i = 0; i < WAIT_SECONDS * 5; i++)); do
    sleep 0.2
    kill -0 "$QEMU_PID" 2>/dev/null || break
    n=$((n + 1))
    echo "{\"execute\":\"pmemsave\",\"arguments\":{\"val\":753664,\"size\":4000,\"filename\":\"$dir/screen.$n\"}}" >&3
    # The dump is complete once QMP has answered it (one answer per command).
    while [ "$(grep -c '"return"' "$dir/qmp.out")" -le "$n" ] && kill -0 "$QEMU_PID" 2>/dev/null; do
      sleep 0.02
    done
    screen_text "$dir/screen.$n" >"$dir/screen.txt" 2>/dev/null
    sed 's/ *$//' "$dir/screen.txt" | tr '\n' '|' >"$dir/screen.flat"
    rm -f "$dir/screen.$n"
    grep -qE -- "$pattern" "$dir/screen.flat" && break
  done
  echo '{"execute":"quit"}' >&3
  exec 3>&-
  wait "$QEMU_PID" 2>/dev/null
  QEMU_PID=
}

reads_of() { grep -c "ide_sector_read sector=$2 nsectors=1" "$1/trace.log"; }
# Soft resets (SRST in the device control register) after the BIOS read the boot record: the
# INT 13h disk resets of the loader.
resets_of() {
  sed -n '/ide_sector_read sector=0 /,$p' "$1/trace.log" | grep -cE 'Device Control\); val 0x0[4-7c-f];'
}

FAILS=0
PASSES=0
# check NAME SETUP PATTERN [LBA=COUNT ...] [resets=COUNT]: a copy of the base disk changed by
# SETUP (a function of the disk file and the case folder) must show PATTERN (an extended
# regex over screen.flat), the BIOS must have read each LBA COUNT times, and the loader must
# have reset the disk COUNT times.
check() {
  local name=$1 setup=$2 pattern=$3 dir=$WORK/$1 ok=1 want lba got
  shift 3
  mkdir -p "$dir"
  cp --sparse=always "$BASE" "$dir/disk.img"
  "$setup" "$dir/disk.img" "$dir"
  boot "$dir" "$pattern"
  if ! grep -qE -- "$pattern" "$dir/screen.flat" 2>/dev/null; then
    ok=0
    log "FAIL $name: the screen does not show: $pattern"
    sed '/^ *$/d' "$dir/screen.txt" 2>/dev/null | head -10 >&2
    cat "$dir/qemu.err" >&2
  fi
  for want in "$@"; do
    lba=${want%=*}
    if [ "$lba" = resets ]; then
      got=$(resets_of "$dir")
    else
      got=$(reads_of "$dir" "$lba")
    fi
    if [ "$got" != "${want#*=}" ]; then
      ok=0
      log "FAIL $name: $lba counted $got times, not ${want#*=}"
    fi
  done
  if [ $ok = 1 ]; then
    PASSES=$((PASSES + 1))
    log "ok   $name"
  else
    FAILS=$((FAILS + 1))
  fi
}

# --- The cases -----------------------------------------------------------------------------

INVALID_TABLE='Неправильная таблица разделов'
LOAD_ERROR='Ошибка при загрузке операционной системы'
MISSING_OS='Операционная система не найдена'
probe() { echo "VORN-PROBE $1 DL=80 SI=$2 STATUS=80 FIRST=$3 END"; }

errors_on() {  # dir, lba...: every read of these sectors fails with EIO
  local dir=$1 lba
  shift
  for lba in "$@"; do
    printf '[inject-error]\nevent = "read_aio"\nerrno = "5"\nsector = "%s"\n\n' "$lba"
  done >"$dir/errors.conf"
}

as_built() { :; }
second_active() { copy_entry "$1" 1 2 && clear_entry "$1" 1; }
fourth_active() { copy_entry "$1" 1 4 && clear_entry "$1" 1; }
two_active() { copy_entry "$1" 1 3; }
status_01_before() { copy_entry "$1" 1 2 && clear_entry "$1" 1 && set_status "$1" 1 01; }
status_01_after() { set_status "$1" 2 01; }
none_active() { set_status "$1" 1 00; }
no_signature() { zero_sector "$1" 63 && zero_sector "$1" 69; }
backup_only() { zero_sector "$1" 63; }
error_first() { errors_on "$2" 63; }
error_both() { errors_on "$2" 63 69; }
fat16_error_first() { set_type "$1" 1 0E && errors_on "$2" 63; }
fat16_chs_no_signature() { set_type "$1" 1 06 && zero_sector "$1" 63; }
# First-sector field 126 (L) against start CHS 0/1/1 (sector 63, P).
lba_field() { set_first "$1" 1 "7E 00 00 00"; }
chs_fields() { set_type "$1" 1 0B && set_first "$1" 1 "7E 00 00 00"; }
chs_backup() { chs_fields "$1" && errors_on "$2" 63; }

check boots_the_active_entry as_built "$(probe P 07BE 0000003F)" 63=1 69=0 resets=0
check boots_the_second_entry second_active "$(probe P 07CE 0000003F)" 63=1
check boots_the_fourth_entry fourth_active "$(probe P 07EE 0000003F)" 63=1
check two_active_entries_are_invalid two_active "$INVALID_TABLE" 63=0
check status_01_before_the_active_is_invalid status_01_before "$INVALID_TABLE" 63=0
check status_01_after_the_active_is_invalid status_01_after "$INVALID_TABLE" 63=0
check no_active_entry_returns_to_the_bios none_active 'Booting from Hard Disk\.\.\.\|Booting from Floppy.*No bootable device' 63=0
# A sector without 55h AAh costs five attempts: one read of each copy, then the message.
check no_signature_is_missing_system no_signature "$MISSING_OS" 63=1 69=1 resets=0
check no_signature_boots_the_backup backup_only "$(probe B 07BE 0000003F)" 63=1 69=1
check read_errors_boot_the_backup error_first "$(probe B 07BE 0000003F)" 63=5 69=1 resets=5
check read_errors_on_both_are_a_load_error error_both "$LOAD_ERROR" 63=5 69=5 resets=10
check fat16_has_no_backup fat16_error_first "$LOAD_ERROR" 63=10 69=0 resets=10
check fat16_chs_tries_twice_without_signature fat16_chs_no_signature "$MISSING_OS" 63=2 69=0
check type_0c_reads_by_lba lba_field "$(probe L 07BE 0000007E)" 126=1 63=0
check type_0b_reads_by_chs chs_fields "$(probe P 07BE 0000007E)" 63=1 126=0
check type_0b_backup_by_chs chs_backup "$(probe B 07BE 0000007E)" 63=5 69=1 resets=5

echo "boot: $PASSES passed, $FAILS failed"
[ "$FAILS" -eq 0 ]
