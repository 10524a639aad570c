# SPDX-License-Identifier: GPL-2.0-or-later
# The QEMU guest harness: a Debian kernel, a busybox initramfs with a static VORN, QEMU's
# IDE and AHCI disks, and the guest's serial console inside a tmux pane on the host.
# Sourced by run.sh; scenarios use guest_run, guest_expect, vorn_* and image_* below.

QEMU_PACKAGES=(qemu-system-x86 linux-image-amd64 busybox-static cpio tmux)
DISK_MB=64  # 131072 sectors

log() { printf '%s\n' "$*" >&2; }

# Skips (exit 77) with the install line when a package is missing; .ci/run installs them.
qemu_require() {
  local missing=() pkg
  for pkg in "${QEMU_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "QEMU tests skipped: missing packages (apt-get install -y --no-install-recommends ${missing[*]})"
    exit 77
  fi
  if [ "$(id -u)" -ne 0 ]; then
    log "QEMU tests skipped: they need root (the kernel image in /boot is readable by root only)."
    exit 77
  fi
  KERNEL=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -1)
  KVER=${KERNEL#/boot/vmlinuz-}
  if [ -z "$KERNEL" ] || [ ! -r "$KERNEL" ] || [ ! -d "/lib/modules/$KVER" ]; then
    log "QEMU tests skipped: no readable kernel in /boot (apt-get install linux-image-amd64)."
    exit 77
  fi
}

# A static VORN and the guest tools, in their own build folder.
qemu_build() {
  local root=$1 out=$2
  cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DVORN_STATIC=ON -DVORN_TESTS=OFF \
    -DVORN_BENCHMARKS=OFF -DVORN_GUEST_TOOLS=ON >"$out.log" 2>&1 &&
    cmake --build "$out" -j "$(nproc)" --target vorn vorn_guest_check >>"$out.log" 2>&1 || {
    tail -30 "$out.log" >&2
    return 1
  }
  if ldd "$out/vorn" >/dev/null 2>&1; then
    log "vorn is not static (check that ncursesw's archives are installed)"
    return 1
  fi
}

# Prints the modules that `mod` needs, dependencies first, as paths under /lib/modules/KVER.
module_order() {
  local dep=/lib/modules/$KVER/modules.dep mod line deps d
  for mod in "$@"; do
    line=$(grep -E "/${mod}\.ko(\.xz|\.zst)?:" "$dep") || { log "module $mod missing"; return 1; }
    deps=${line#*:}
    for d in $(printf '%s\n' $deps | tac); do printf '%s\n' "$d"; done
    printf '%s\n' "${line%%:*}"
  done | awk '!seen[$0]++'
}

# The initramfs: busybox, the programs, the modules the AHCI disk and ext4 need (never
# ata_piix, so that the PIIX ports stay free), a terminfo entry, and an /init that loads the
# modules and hands the console to a shell.
qemu_initramfs() {
  local work=$1 build=$2
  local root=$work/initramfs m
  rm -rf "$root" && mkdir -p "$root"/{bin,dev,proc,sys,tmp,mnt,lib/modules,usr/share/terminfo/s}
  cp /bin/busybox "$root/bin/busybox"
  cp "$build/vorn" "$build/tests/qemu/guest/vorn_guest_check" "$root/bin/"
  cp /lib/terminfo/s/screen "$root/usr/share/terminfo/s/" 2>/dev/null ||
    cp /usr/share/terminfo/s/screen "$root/usr/share/terminfo/s/"
  # A UTF-8 locale as a rescue system has it, for the VGA console; the serial one runs without.
  mkdir -p "$root/usr/lib/locale" && cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
  : >"$root/modules.order"
  for m in $(module_order ahci virtio_pci virtio_scsi sd_mod sg crc32c_generic ext4 pcspkr); do
    cp "/lib/modules/$KVER/$m" "$root/lib/modules/"
    basename "$m" >>"$root/modules.order"
  done
  # Peers with the libraries they link, when installed: sg_verify and sg_dd for the guest
  # benchmarks, smartctl for the SMART scenario, hdparm for what a disk says of itself,
  # badblocks for the read scan's.
  local peer lib tool
  for tool in sg_verify sg_dd smartctl hdparm badblocks; do
    peer=$(PATH=$PATH:/usr/sbin:/sbin command -v "$tool") || continue
    cp "$peer" "$root/bin/"
    for lib in $(ldd "$peer" | grep -o '/[^ ]*'); do
      mkdir -p "$root$(dirname "$lib")" && cp -L "$lib" "$root$lib"
    done
  done
  # Loaded only by the scenario that shows a driver holding the ports.
  for m in $(module_order ata_piix); do cp -n "/lib/modules/$KVER/$m" "$root/lib/modules/"; done
  cat >"$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin TERM=screen TERMINFO=/usr/share/terminfo HOME=/tmp
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /modules.order); do insmod /lib/modules/$m 2>/dev/null; done
for i in $(seq 50); do [ -e /dev/sde ] && break; sleep 0.1; done
# The AHCI disks probe in either order: name them by model.
for b in /sys/block/sd*; do
  case "$(cat $b/device/model)" in
    *SATA*) name=vsata ;;
    *BUSY*) name=vbusy ;;
    *SPARE*) name=vscratch ;;
    *WIDE*) name=vwide ;;
    *SCSI*) name=vscsi ;;
    *) continue ;;
  esac
  ln -s /dev/${b##*/} /dev/$name
  for g in $b/device/scsi_generic/sg*; do ln -s /dev/${g##*/} /dev/$name-sg; done
done
echo 'nobody:x:65534:65534::/tmp:/bin/sh' >/etc/passwd 2>/dev/null
cd /tmp
stty -F /dev/ttyS0 rows 25 cols 80
echo VORN-GUEST-READY
exec setsid cttyhack sh
EOF
  chmod +x "$root/init"
  mkdir -p "$root/etc"
  (cd "$root" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.cpio.gz"
}

# A raw image whose first sector names it, so a read shows which disk answered.
image_make() {
  local file=$1 name=$2
  truncate -s "${DISK_MB}M" "$file"
  printf 'VORN-IMG-%s' "$name" | dd of="$file" conv=notrunc status=none
}
image_sum() { sha256sum "$1" | cut -d' ' -f1; }
# True when sector `lba` of `file` starts with `text`.
image_sector_starts() {
  local file=$1 lba=$2 text=$3
  [ "$(dd if="$file" bs=512 skip="$lba" count=1 status=none | head -c "${#text}" | tr -d '\0')" = "$text" ]
}
# Checks run by run.sh after power-off, added by scenarios: shell conditions over $WORK's images.
IMAGE_CHECKS=()

TMUX_SOCKET=vorn-qemu-$$
tmux_() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }

# Boots the guest in a detached 80x25 tmux pane; its console output is also logged.
qemu_boot() {
  local work=$1
  shift
  local accel=tcg
  if [ -w /dev/kvm ] && [ ! -e /sys/module/kvm_pvm ] && [ "${VORN_QEMU_TCG:-0}" != 1 ]; then
    accel=kvm
  fi
  CONSOLE_LOG=$work/console.log
  : >"$CONSOLE_LOG"
  local cmd=(qemu-system-x86_64 -M pc -accel "$accel" -smp 2 -m 512 -nodefaults -nographic
    -no-reboot -serial mon:stdio -kernel "$KERNEL" -initrd "$work/initramfs.cpio.gz"
    -append "console=ttyS0 panic=-1 quiet" "$@")
  printf '%q ' "${cmd[@]}" >"$work/qemu.sh"
  echo '; echo QEMU-EXITED $? > '"$work/qemu.rc" >>"$work/qemu.sh"
  rm -f "$work/qemu.rc"
  tmux_ new-session -d -s guest -x 80 -y 25 "bash $work/qemu.sh" \; set-option -g status off
  tmux_ pipe-pane -t guest -o "cat >>$CONSOLE_LOG"
  if ! wait_for_log 'VORN-GUEST-READY' 120; then
    log "the guest did not come up ($accel); console:"
    tail -20 "$CONSOLE_LOG" >&2
    tmux_ kill-server 2>/dev/null || true
    # KVM inside a virtual machine may hang a stock kernel: try once more without it.
    if [ "$accel" = kvm ]; then
      VORN_QEMU_TCG=1 qemu_boot "$work" "$@"
      return
    fi
    return 1
  fi
  sleep 0.5
}

wait_for_log() {
  local pattern=$1 seconds=$2 i
  for ((i = 0; i < seconds * 10; i++)); do
    grep -qaE "$pattern" "$CONSOLE_LOG" && return 0
    [ -e "$WORK/qemu.rc" ] && return 1
    sleep 0.1
  done
  return 1
}

# Runs one shell command in the guest; its output is left in $GUEST_OUT and its status in
# $GUEST_RC. Fails when the command does not finish within `seconds`.
GUEST_SEQ=0
guest_run() {
  local command=$1 seconds=${2:-60} mark start
  GUEST_SEQ=$((GUEST_SEQ + 1))
  mark="@@$GUEST_SEQ"
  start=$(wc -c <"$CONSOLE_LOG")
  tmux_ send-keys -t guest -l "$command; echo \"$mark rc=\$?\""
  tmux_ send-keys -t guest Enter
  if ! wait_for_log "^$mark rc=[0-9]+" "$seconds"; then
    log "guest command timed out: $command"
    GUEST_RC=124
    return 1
  fi
  GUEST_OUT=$(tail -c +"$((start + 1))" "$CONSOLE_LOG" | tr -d '\r' | sed -E "/^$mark rc=[0-9]+/,\$d" | sed 1d)
  GUEST_RC=$(tr -d '\r' <"$CONSOLE_LOG" | grep -aoE "^$mark rc=[0-9]+" | tail -1 | cut -d= -f2)
}

# One check: run, and require exit status `rc` and every extended regex given.
FAILS=0
PASSES=0
guest_expect() {
  local name=$1 command=$2 rc=$3
  shift 3
  local ok=1 pattern
  guest_run "$command" 120 || ok=0
  [ "$GUEST_RC" = "$rc" ] || ok=0
  for pattern in "$@"; do
    grep -qaE -- "$pattern" <<<"$GUEST_OUT" || { ok=0; log "  missing: $pattern"; }
  done
  if [ $ok = 1 ]; then
    PASSES=$((PASSES + 1))
    log "PASS $name"
  else
    FAILS=$((FAILS + 1))
    log "FAIL $name (exit $GUEST_RC, wanted $rc); guest output:"
    printf '%s\n' "$GUEST_OUT" | sed 's/^/    /' >&2
  fi
}

# The full-screen VORN on the guest console: start it, type keys, wait for text on the screen.
vorn_supports_buses() {
  guest_run "vorn --help" 20
  grep -q -- '--sgio' <<<"$GUEST_OUT"
}
vorn_start() { tmux_ send-keys -t guest -l "rm -f vorn.cfg; vorn $*" && tmux_ send-keys -t guest Enter; }
# VORN with this vorn.cfg (lines separated by spaces), so that start-up skips the device list.
vorn_start_with_config() {
  local config=$1 line lines=""
  shift
  for line in $config; do lines+=" '$line'"; done
  guest_run "rm -f vorn.log; printf '%s\\r\\n'$lines >vorn.cfg"
  tmux_ send-keys -t guest -l "vorn $*" && tmux_ send-keys -t guest Enter
}
vorn_keys() { tmux_ send-keys -t guest "$@"; }
vorn_type() { tmux_ send-keys -t guest -l "$1" && tmux_ send-keys -t guest Enter; }
vorn_screen() { tmux_ capture-pane -t guest -p; }
# Waits until the screen, its rows joined by "|", matches `pattern` (so a pattern may span
# rows); records a pass or a failure named `name`.
vorn_expect() {
  local name=$1 pattern=$2 seconds=${3:-30} i
  for ((i = 0; i < seconds * 5; i++)); do
    if vorn_screen | tr '\n' '|' | grep -qaE -- "$pattern"; then
      PASSES=$((PASSES + 1))
      log "PASS $name"
      return 0
    fi
    sleep 0.2
  done
  FAILS=$((FAILS + 1))
  log "FAIL $name: the screen never showed /$pattern/:"
  vorn_screen | sed 's/^/    |/' >&2
  return 1
}
vorn_exit() { vorn_keys Escape x && sleep 1; }  # Alt-X

qemu_poweroff() {
  tmux_ send-keys -t guest -l "sync; poweroff -f" && tmux_ send-keys -t guest Enter
  local i
  for ((i = 0; i < 300; i++)); do
    [ -e "$WORK/qemu.rc" ] && break
    sleep 0.1
  done
  tmux_ kill-server 2>/dev/null || true
}
