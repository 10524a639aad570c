# SPDX-License-Identifier: GPL-2.0-or-later
# Guest scenarios, run in order. A scenario is a function added to SCENARIOS; it uses
# guest_expect (a shell command with its exit status and output patterns) or the vorn_*
# helpers (VORN full-screen: keys in, screen out). Images are checked after power-off in run.sh.
# Disks: device 1 = PIIX primary master, 5 = 9400h, 9 = 9C00h by ports; /dev/vsata by SG_IO.

SCENARIOS=()

# Register-level checks of each bus against QEMU's own ATA model. A write goes only to the
# scratch disks (device 3 by ports, /dev/vscratch by SG_IO) and is found in their images.
scenario_ports_registers() {
  guest_expect "ports: registers on 1F0h, 9400h, 9C00h" \
    "vorn_guest_check --ports --device 1 --device 5 --device 9 --write 3" 0 \
    "CHECK 1 identify: PASS model='VORN-QEMU PRIMARY' serial='VQPRI01' firmware='2.5\+' sectors=131072" \
    "CHECK 5 identify: PASS model='VORN-QEMU ADDON-9400' serial='VQISA01'" \
    "CHECK 9 identify: PASS model='VORN-QEMU ADDON-9C00' serial='VQISA02'" \
    "CHECK 1 native-max: PASS max=131071" "CHECK 1 read: PASS head='VORN-IMG-PRIMARY'" \
    "CHECK 5 read: PASS head='VORN-IMG-ADDON-9400'" "CHECK 9 set-max-aborts: PASS" \
    "CHECK 1 security-aborts: PASS" "CHECK 1 stop-then-answers: PASS" \
    "CHECK 3 write-read-back: PASS st=50" "Guest checks: [0-9]+ pass, 0 fail"
  IMAGE_CHECKS+=("image_sector_starts \$WORK/scratch.img 100 VORN-WRITE-3")
}
SCENARIOS+=(scenario_ports_registers)

scenario_sgio_registers() {
  guest_expect "sgio: registers through pass-through on /dev/vsata" \
    "vorn_guest_check --sgio 1:/dev/vsata --sgio 4:/dev/vbusy --sgio 6:/dev/vscratch --device 1 --device 4 --write 6" 0 \
    "CHECK 1 reset: PASS cnt=01 sec=01" \
    "CHECK 1 identify: PASS model='VORN-QEMU SATA' serial='VQSATA01' firmware='2.5\+' sectors=131072" \
    "CHECK 4 identify: PASS model='VORN-QEMU BUSY'" \
    "CHECK 1 native-max: PASS max=131071" "CHECK 1 read: PASS head='VORN-IMG-SATA'" \
    "CHECK 1 set-max-aborts: PASS st=41 err=04" "CHECK 1 security-aborts: PASS st=41 err=04" \
    "CHECK 1 stop-then-answers: PASS" "CHECK 6 write-read-back: PASS st=50" \
    "Guest checks: [0-9]+ pass, 0 fail"
  IMAGE_CHECKS+=("image_sector_starts \$WORK/scratch-sata.img 100 VORN-WRITE-6")
}
SCENARIOS+=(scenario_sgio_registers)

scenario_sgio_node() {
  guest_expect "sgio: the same disk through its sg node" \
    "vorn_guest_check --sgio 1:/dev/vsata-sg --device 1" 0 \
    "CHECK 1 identify: PASS model='VORN-QEMU SATA'" "CHECK 1 native-max: PASS max=131071" \
    "Guest checks: [0-9]+ pass, 0 fail"
}
SCENARIOS+=(scenario_sgio_node)

# VORN itself: PORT at start-up (no vorn.cfg), ID, I and STOP, on both buses.
vorn_device_commands() {
  local bus=$1 flags=$2 key=$3 model=$4 serial=$5 port_list=$6
  vorn_start "$flags"
  vorn_expect "$bus: PORT lists the QEMU disks" "$port_list.*Press \[1-9,A-Z\]" 60 ||
    { vorn_exit; return; }
  vorn_keys "$key"
  vorn_type "ID"
  vorn_expect "$bus: ID shows model, serial, firmware, capacity" \
    "sn:$serial +fw:2\.5\+ +Sectors:131072"
  vorn_type "I"
  vorn_expect "$bus: I runs INIT's three steps with OK" \
    "Device Reset\.\.\. *OK *\|Setting Drive Parameters\.\.\. *OK\. *\|Recalibrating\.\.\. *OK"
  vorn_type "STOP"
  vorn_type "ID"
  vorn_expect "$bus: the drive answers after STOP" "STOP.*sn:$serial" 20
  vorn_exit
}

scenario_vorn_commands() {
  if ! vorn_supports_buses || [ ! -e "$ROOT/src/drive/device_select.cpp" ]; then
    log "SKIP vorn on the real buses: this vorn has no PORT command or bus flags yet"
    return
  fi
  vorn_device_commands ports --ports 1 "VORN-QEMU PRIMARY" VQPRI01 \
    "1\.   VORN-QEMU PRIMARY.*\|    2\. *\|.*5\.   VORN-QEMU ADDON-9400.*9\.   VORN-QEMU ADDON-9C00"
  vorn_device_commands sgio "--sgio 1:/dev/vsata" 1 "VORN-QEMU SATA" VQSATA01 \
    "1\.   VORN-QEMU SATA"
}
SCENARIOS+=(scenario_vorn_commands)

# A logged SCAN of LBA 0-65535 on device 1 of each bus: the menu, the run, vorn.log's verdict.
vorn_logged_scan() {
  local bus=$1 flags=$2 model=$3 serial=$4 where=$5
  vorn_start_with_config "#DEVICE=1 #SCAN_LOG=1 #SCAN_LBA=1 #SCAN_STARTLBA=0 #SCAN_ENDLBA=65535" \
    "$flags"
  vorn_expect "$bus: VORN starts on the remembered device" "VORN>" 30 || { vorn_exit; return; }
  vorn_keys F4
  vorn_expect "$bus: SCAN shows its parameters" "Scan Parameters" 30 || { vorn_exit; return; }
  vorn_keys F4
  vorn_expect "$bus: the scan runs to its end" "Done\." 120
  vorn_exit
  guest_expect "$bus: vorn.log says the range is clean" "cat vorn.log" 0 \
    "Device: $model" "LBA scan from 0" "No warnings, no errors\." "Done \(Scan\)\."
  # The newest report names the bus, the device and the serial the disk was given (QEMU pads
  # it with blanks, which the report leaves out, as hdparm -I does).
  [ -e "$ROOT/src/report/report_files.cpp" ] || return 0
  guest_expect "$bus: the scan report names the bus, the device and the serial" \
    'f=$(ls -t vorn-reports/*.json | head -n 1); cat "$f"' 0 \
    "\"kind\": \"$bus\"" "\"serial\": \"$serial\"" "$where" "\"ending\": \"finished\""
}

scenario_vorn_scan() {
  if [ ! -e "$ROOT/src/scan/scan_command.cpp" ]; then
    log "SKIP the logged scan: this vorn has no SCAN yet"
    return
  fi
  vorn_logged_scan ports --ports "VORN-QEMU PRIMARY" VQPRI01 '"command_block": 496'
  vorn_logged_scan sgio "--sgio 1:/dev/vsata" "VORN-QEMU SATA" VQSATA01 \
    '"device_path": "/dev/vsata"'
}
SCENARIOS+=(scenario_vorn_scan)

# RHPA: the native maximum, read through each bus.
scenario_vorn_rhpa() {
  local flags
  for flags in --ports "--sgio 1:/dev/vsata"; do
    vorn_start_with_config "#DEVICE=1" "$flags"
    vorn_expect "$flags: VORN starts" "VORN>" 30 || { vorn_exit; continue; }
    vorn_type "RHPA"
    vorn_expect "$flags: RHPA reports the native maximum" "Native Maximum LBA adress = 131071" 30
    vorn_exit
  done
}
SCENARIOS+=(scenario_vorn_rhpa)

# The drive feature commands on each bus. QEMU aborts SET MAX ADDRESS and the security commands,
# shows no index pulse and has neither the security nor the acoustic feature set in its
# identify words. By ports UNLOCK is refused before its block; through SG_IO the shim takes the
# block first, and the refusal then shows with its reason (no security feature set). The
# password reaches no file there.
vorn_features() {
  local bus=$1 flags=$2 unlock=$3 masked=$4
  vorn_start_with_config "#DEVICE=1" "--trace /tmp/features-trace.txt $flags"
  vorn_expect "$bus: VORN starts with a trace" "VORN>" 30 || { vorn_exit; return; }
  vorn_type "PWD"
  vorn_expect "$bus: PWD finds no security feature set" \
    "This drive has no support security cmds\.\.\. *\|Done\." 30
  vorn_type "UNLOCK"
  vorn_expect "$bus: UNLOCK asks for the password" "Type password max 32sym" 10
  vorn_type "qemu-pw"
  vorn_expect "$bus: UNLOCK shows masks and $unlock" "\|\*{7} *\|$unlock" 30
  vorn_exit
  guest_expect "$bus: the password reaches no file, the trace masks the block" \
    "! grep -rq -e 'qemu''-p' -e ' 6571\$' -e ' 7165\$' /tmp && echo masked=\$(grep -c 'out16 01F0 \*\*\*\*' features-trace.txt)" \
    0 "^masked=$masked\$"
  guest_run "rm -f features-trace.txt"

  vorn_start_with_config "#DEVICE=1" "$flags"
  vorn_expect "$bus: VORN starts" "VORN>" 30 || { vorn_exit; return; }
  vorn_type "ID"
  vorn_expect "$bus: ID" "Size = 64Mb" 20
  vorn_type "RPM"
  vorn_expect "$bus: RPM sees no index pulse" "Can't determine RPM\." 30
  vorn_type "AAM"
  vorn_expect "$bus: AAM says what QEMU's identify words allow" \
    "AAM is not supported by this HDD\. *\|Done\." 30
  vorn_type "HPA"
  vorn_expect "$bus: HPA asks once the native maximum is read" \
    "Native Maximum LBA adress = 131071 *\|Done\. *\|Soft HPA or Hard HPA \(0/1\) >" 30 ||
    { vorn_exit; return; }
  vorn_type "0"
  vorn_type "1"
  vorn_type "100000"
  vorn_type "Y"
  vorn_expect "$bus: HPA fails as QEMU aborts SET MAX ADDRESS" \
    "Processing\.\.\.  Fail\. TIME=[0-9]+/500000 *\|Done\." 60
  vorn_exit
}

scenario_vorn_features() {
  vorn_features ports --ports "Fail\." 0
  vorn_features sgio "--sgio 1:/dev/vsata" "Fail\. *\|The drive has no security feature set\." 256
}
SCENARIOS+=(scenario_vorn_features)

# SMART DATA and ATTR on QEMU's disk through each bus: its data sector decoded (82h, 00h,
# 288 s, 19h, 01h, 2 and 54 minutes, a valid checksum) and its attributes with the
# thresholds READ THRESHOLDS gives.
scenario_vorn_smart() {
  if [ ! -e "$ROOT/src/smart/smart_command.cpp" ]; then
    log "SKIP SMART on the real buses: this vorn has no SMART yet"
    return
  fi
  local flags
  for flags in --ports "--sgio 1:/dev/vsata"; do
    vorn_start_with_config "#DEVICE=1" "$flags"
    vorn_expect "$flags: VORN starts" "VORN>" 30 || { vorn_exit; continue; }
    vorn_type "CLS"
    vorn_type "SMART DATA"
    vorn_expect "$flags: SMART DATA decodes QEMU's sector" \
      "Off-line data collection status: Completed OK *\|Self-test execution status: Completed, and previous test *\| +completed without error.*\|Time to complete off-line data collection: 288 *\|Off-line data collection capability \(bit-mapped\): 25 *\|Error logging capability: 1 *\|Short self-test routine polling time \(min\): 2 *\|Extended self-test routine polling time \(min\): 54 *\|CheckSum: OK *\|Successful" 30
    vorn_type "CLS"
    vorn_type "SMART ATTR"
    vorn_expect "$flags: SMART ATTR lists QEMU's attributes" \
      "  ID Attribute  .*\|   1 Raw read error rate  0003 100 100   6 0 *\|   3 Spin-up time  +0003 100 100   0 16 *\|   4 Start/stop count  +0002 100 100  20 100 *\|   5 Reallocated sectors  0003 100 100  36 0 *\|   9 Power-on time  +0003 100 100   0 [0-9]+ *\|  12 Power cycle count  +0003 100 100   0 [0-9]+ *\| 190 Airflow temp\. +0003  69  69  50 31( \([0-9 -]+\))? *\|Reallocated: 0  Pending: -  Uncorrectable: - *\|Successful" 30
    # The verdict and the two logs, as smartctl reads them below from the same disk model.
    vorn_type "CLS"
    vorn_type "SMART HEALTH"
    vorn_expect "$flags: SMART HEALTH passes QEMU's disk" \
      "Overall health: PASSED *\|No attribute is at or below its threshold *\|Successful" 30
    vorn_type "CLS"
    vorn_type "SMART ERRLOG"
    vorn_expect "$flags: SMART ERRLOG reads QEMU's empty error log" \
      "Errors logged: 0 *\|Successful" 30
    vorn_type "CLS"
    vorn_type "SMART TESTLOG"
    vorn_expect "$flags: SMART TESTLOG reads QEMU's empty self-test log" \
      "No self-test logged *\|Successful" 30
    # QEMU logs a short self-test as completed at once.
    vorn_type "CLS"
    vorn_type "SMART TEST"
    vorn_type "1"
    vorn_type "Y"
    vorn_expect "$flags: SMART TEST 1 starts" "Starting routine 1, .*Y *\|Successful" 30
    vorn_type "CLS"
    vorn_type "SMART TESTLOG"
    vorn_expect "$flags: SMART TESTLOG shows the short test" \
      " No Test        Result             Left Hours First fail *\|  1 Short +Completed +0% +[0-9]+ +- *\|Successful" 30
    vorn_exit
  done
  if guest_run "command -v smartctl" 20 && [ "$GUEST_RC" = 0 ]; then
    guest_expect "smartctl agrees on the AHCI disk" \
      "smartctl -H -l error -l selftest /dev/vsata" 0 \
      "overall-health self-assessment test result: PASSED" "No Errors Logged" \
      "# 1 +Short offline +Completed without error +00%"
  else
    log "SKIP smartctl beside SMART HEALTH/ERRLOG/TESTLOG: smartmontools is not installed"
  fi
}
SCENARIOS+=(scenario_vorn_smart)

# Bad input: one clear sentence and exit status 2, nothing written.
scenario_bad_input() {
  local tool=vorn_guest_check
  vorn_supports_buses && tool=vorn
  guest_expect "sgio: missing device" "$tool --sgio /dev/sdz" 2 "^(vorn: )?/dev/sdz: no such device\.$"
  guest_expect "sgio: not a disk" "$tool --sgio /dev/null" 2 "^(vorn: )?/dev/null is not a disk"
  guest_expect "sgio: a partition-less busy disk" \
    "mke2fs -q /dev/vbusy && mount -t ext4 /dev/vbusy /mnt && $tool --sgio /dev/vbusy" 2 \
    "^(vorn: )?/dev/vbusy is in use \(mounted"
  guest_expect "sgio: the busy disk's sg node" "$tool --sgio /dev/vbusy-sg" 2 \
    "^(vorn: )?/dev/vbusy-sg \(/dev/sd[a-z]\) is in use \(mounted"
  guest_run "umount /mnt"
  guest_expect "ports: without root" "su -s /bin/sh -c '$tool --ports' nobody" 2 \
    "^(vorn: )?--ports needs root"
  # Last: a driver on the PIIX ports, which then stays bound.
  guest_expect "ports: a kernel driver holds them" \
    "for m in scsi_common scsi_mod libata ata_piix; do insmod /lib/modules/\$m.ko 2>/dev/null; done; $tool --ports" 2 \
    "held by the kernel driver ata_piix \(PCI device 0000:00:01\.1\); unbind it first with: echo 0000:00:01\.1 > /sys/bus/pci/drivers/ata_piix/unbind"
}

# The sector tools on the scratch disks (device 3 by ports, /dev/vscratch by SG_IO): FF writes
# a pattern of this run over sectors 200-399, ERASE zeroes 250-349, TOF saves 200-399 to a file
# and FF writes that file back at 1000-1199. After power-off the image must hold the pattern
# around a zeroed hole, twice, and nothing beside the ranges.
TOOLS_RUN=$$
tools_pattern() { yes "VORN-$1-$TOOLS_RUN" | head -c 102400; } # 200 sectors
tools_sectors() { dd if="$1" bs=512 skip="$2" count="$3" status=none; }
tools_image_check() {
  local image=$1 bus=$2 lba
  cmp -s <(tools_sectors "$image" 200 200) \
    <(tools_pattern "$bus" | head -c 25600; head -c 51200 /dev/zero; tools_pattern "$bus" | tail -c 25600) &&
    cmp -s <(tools_sectors "$image" 200 200) <(tools_sectors "$image" 1000 200) || return 1
  for lba in 199 400 999 1200; do
    cmp -s <(tools_sectors "$image" "$lba" 1) <(head -c 512 /dev/zero) || return 1
  done
}
# One tool: its word, the question's text, then each prompt's text and the line typed at it;
# Enter at the confirmation, and the screen of its last sector.
tools_run() {
  local bus=$1 word=$2 question=$3 last=$4
  shift 4
  vorn_type "CLS"
  vorn_type "$word"
  vorn_expect "$bus: $word asks" "$question" 60 || return 1
  vorn_keys y
  while [ $# -ge 2 ]; do
    vorn_expect "$bus: $word prompts '$1'" "$1" 20 || return 1
    vorn_type "$2"
    shift 2
  done
  vorn_expect "$bus: $word confirms" "Press <ENTER> when ready" 20 || return 1
  vorn_keys Enter
  vorn_expect "$bus: $word runs to its last sector" "$last *\|End  : [0-9:.]+ *\|Done\." 120
}
vorn_sector_tools() {
  local bus=$1 flags=$2 device=$3
  guest_run "yes VORN-$bus-$TOOLS_RUN | head -c 102400 >pattern.bin; rm -f range.bin"
  vorn_start_with_config "#DEVICE=$device" "$flags"
  vorn_expect "$bus: VORN starts for the sector tools" "VORN>" 30 || { vorn_exit; return; }
  local start="Type starting sector to write \(from 0\) \[0\]: *\|"
  tools_run "$bus" FF "write from file to disk\? \(y/N\)" "Sector : 399" \
    "Type source filename : *\|" pattern.bin "$start" 200 "Type ending sector \[399\]: *\|" 399 &&
    tools_run "$bus" ERASE "Do you wanna ERASE DISK\? \(y/N\)" "Sector : 349, 0Mbytes completed\." \
      "$start" 250 "Type ending sector \[0\]: *\|" 349 &&
    tools_run "$bus" TOF "save disk image to file\? \(y/N\)" "Sector : 399" \
      "Type destination filename : *\|" range.bin "Type starting sector \(from 0\) \[0\]: *\|" 200 \
      "Type ending sector \[0\]: *\|" 399 &&
    tools_run "$bus" FF "write from file to disk\? \(y/N\)" "Sector : 1199" \
      "Type source filename : *\|" range.bin "$start" 1000 "Type ending sector \[1199\]: *\|" 1199
  vorn_exit
  guest_expect "$bus: TOF's image is the whole range" "wc -c <range.bin" 0 "^ *102400$"
}
scenario_vorn_sector_tools() {
  if [ ! -e "$ROOT/src/tools/erase.cpp" ]; then
    log "SKIP the sector tools: this vorn has no ERASE, FF or TOF yet"
    return
  fi
  vorn_sector_tools ports --ports 3
  vorn_sector_tools sgio "--sgio 1:/dev/vscratch" 1
  IMAGE_CHECKS+=("tools_image_check \$WORK/scratch.img ports"
    "tools_image_check \$WORK/scratch-sata.img sgio")
}
SCENARIOS+=(scenario_vorn_sector_tools)

# READ VERIFY rates through each bus against the tight loop of the same command.
scenario_bench() {
  guest_expect "bench: sgio" "vorn_guest_check --sgio 1:/dev/vsata --device 1 --bench 6" 0 \
    "BENCH sgio scan-polling" "BENCH sgio spinning"
  printf '%s\n' "$GUEST_OUT" | grep -a '^BENCH' | tee -a "$WORK/bench.txt" >&2
  guest_expect "bench: ports" "vorn_guest_check --ports --device 1 --bench 6" 0 \
    "BENCH ports scan-polling" "BENCH ports spinning"
  printf '%s\n' "$GUEST_OUT" | grep -a '^BENCH' | tee -a "$WORK/bench.txt" >&2
}
SCENARIOS+=(scenario_bench scenario_bad_input)

# A disk that takes no ATA commands (virtio-scsi): refused when opened, before the screen is
# taken, instead of listing an empty device and answering ID with an error.
scenario_sgio_not_ata() {
  local tool=vorn_guest_check
  vorn_supports_buses && tool=vorn
  guest_expect "sgio: a SCSI disk is refused" "$tool --sgio /dev/vscsi" 2 \
    "^(vorn: )?/dev/vscsi does not accept ATA commands" "SATA port"
}
SCENARIOS+=(scenario_sgio_not_ata)

# A disk beyond 28 bits: 200 GiB, sparse, whose first and last sectors name it. By ports it is
# the PIIX secondary slave (device 4), by SG_IO /dev/vwide. ID shows its 48-bit capacity, RHPA
# its native maximum, a SCAN of its last 100000 sectors runs clean, and TOF saves its last
# sector.
WIDE_SECTORS=419430400
wide_images() {
  local work=$1 name
  for name in wide wide-sata; do
    rm -f "$work/$name.img"
    truncate -s 200G "$work/$name.img"
    printf 'VORN-IMG-%s' "$name" | dd of="$work/$name.img" conv=notrunc status=none
    printf 'VORN-WIDE-LAST' |
      dd of="$work/$name.img" bs=512 seek=$((WIDE_SECTORS - 1)) conv=notrunc status=none
  done
}
wide_disks() {  # inside run.sh's disk list
  disk wide ide.1 "VORN-QEMU WIDE-IDE" VQWIDE01
  disk wide-sata ahci.3 "VORN-QEMU WIDE" VQWIDE02
}
vorn_wide() {
  local bus=$1 flags=$2 device=$3 command_port=$4 last=$((WIDE_SECTORS - 1))
  guest_run "rm -f wide-last.bin vo_scan.id"
  vorn_start_with_config "#DEVICE=$device #SCAN_LOG=1 #SCAN_LBA=1" \
    "--trace /tmp/wide-trace.txt $flags"
  vorn_expect "$bus: VORN starts on the 200 GiB disk" "VORN>" 30 || { vorn_exit; return; }
  vorn_type "ID"
  vorn_expect "$bus: ID shows the 48-bit capacity" \
    "Sectors:$WIDE_SECTORS *\|Features: LBA 48bit .*Size = 204800Mb" 20
  vorn_type "CLS"
  vorn_type "RHPA"  # READ NATIVE MAX ADDRESS EXT, its high-order bytes read with the HOB bit
  vorn_expect "$bus: RHPA reads the native maximum beyond 28 bits" \
    "Native Maximum LBA adress = $last *\|Done\." 30
  vorn_type "CLS"
  vorn_keys F4
  vorn_expect "$bus: SCAN shows its parameters" "Scan Parameters" 60 || { vorn_exit; return; }
  vorn_keys Down Down Space  # START LBA; the end stays the last sector
  vorn_expect "$bus: the START LBA prompt names the whole range" "\(0-$last\)" 10
  vorn_type "$((WIDE_SECTORS - 100000))"
  vorn_expect "$bus: the menu takes the start" "Starting LBA : $((WIDE_SECTORS - 100000))" 10
  vorn_keys F4
  vorn_expect "$bus: the scan of the last 100000 sectors ends" "Done\." 180
  vorn_type "CLS"
  vorn_type "TOF"
  vorn_expect "$bus: TOF asks" "save disk image to file\? \(y/N\)" 60 || { vorn_exit; return; }
  vorn_keys y
  # The scan's legend stays on the right: the prompts are matched without their rows' ends.
  vorn_expect "$bus: TOF asks for the file" "Type destination filename :" 20
  vorn_type "wide-last.bin"
  vorn_expect "$bus: TOF asks for the start" "Type starting sector \(from 0\) \[0\]:" 20
  vorn_type "$last"
  vorn_expect "$bus: TOF asks for the end" "Type ending sector \[0\]:" 20
  vorn_type "$last"
  vorn_expect "$bus: TOF confirms the last sector" "Start : $last *\|End   : $last" 20
  vorn_keys Enter
  vorn_expect "$bus: TOF reads the last sector" "Sector : $last *\|End  : [0-9:.]+ *\|Done\." 60
  vorn_exit
  guest_expect "$bus: vorn.log says the end of the disk is clean" "cat vorn.log" 0 \
    "LBA scan from $((WIDE_SECTORS - 100000))" "No warnings, no errors\." "Done \(Scan\)\."
  guest_expect "$bus: TOF's file is the disk's last sector" \
    "wc -c <wide-last.bin; head -c 14 wide-last.bin; echo" 0 "^ *512$" "^VORN-WIDE-LAST$"
  # Every block of the scan went as READ VERIFY SECTORS EXT, the read as READ SECTORS EXT.
  guest_expect "$bus: the scan and TOF used the 48-bit commands" \
    "echo verify=\$(grep -c 'out8 $command_port 42\$' /tmp/wide-trace.txt) read=\$(grep -c 'out8 $command_port 24\$' /tmp/wide-trace.txt); rm /tmp/wide-trace.txt" \
    0 "^verify=393 read=1$"
}
scenario_vorn_wide() {
  if ! vorn_supports_buses; then
    log "SKIP the 200 GiB disk: this vorn has no bus flags"
    return
  fi
  # A scenario before may have left ata_piix on the PIIX ports.
  guest_run "[ -e /sys/bus/pci/drivers/ata_piix/0000:00:01.1 ] && echo 0000:00:01.1 > /sys/bus/pci/drivers/ata_piix/unbind; true"
  vorn_wide ports --ports 4 0177
  vorn_wide sgio "--sgio 1:/dev/vwide" 1 01F7
}
SCENARIOS+=(scenario_vorn_wide)
