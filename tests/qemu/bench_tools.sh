# SPDX-License-Identifier: GPL-2.0-or-later
# The sector tools' rounds of the guest benchmark, sourced by bench.sh after its SCAN rounds
# (it uses guest_run, fail, median and piix_disk from there). TOF (READ SECTORS, one sector a
# command), FF (WRITE SECTORS, one) and ERASE (WRITE SECTORS, 255) over the first sectors of
# each disk, rounds alternating: sg_dd with one and with 255 sectors a command (its own
# transfer time, time=1), the floor (vorn_guest_check --floor: the same ATA commands with the
# same sectors a command, one SG_IO ioctl or one port sequence each, FF's the source's data
# read into memory first, no file I/O), VORN's command as a user runs it, its questions
# answered, timed from the confirming Enter, and on SG_IO the floor once more through the sg
# node (the blocking ioctl there, as VORN's transport sends these commands). Ratios are the other's time over VORN's: above 1, VORN is faster; floor over VORN
# at 0.91 or more is within 1.1x of the floor. TOF writes its file and FF reads its source in
# the guest's RAM; so does sg_dd.
# VORN_BENCH_SGIO_TOOL_SECTORS and VORN_BENCH_PORTS_TOOL_SECTORS set the range of TOF and FF,
# VORN_BENCH_SGIO_ERASE_SECTORS and VORN_BENCH_PORTS_ERASE_SECTORS that of ERASE, and
# VORN_BENCH_TOOL_ROUNDS the number of rounds.

# At these ranges the tools' rounds take about 9 minutes under TCG.
SGIO_TOOL_SECTORS=${VORN_BENCH_SGIO_TOOL_SECTORS:-30000}
PORTS_TOOL_SECTORS=${VORN_BENCH_PORTS_TOOL_SECTORS:-12000}
SGIO_ERASE_SECTORS=${VORN_BENCH_SGIO_ERASE_SECTORS:-150000}
PORTS_ERASE_SECTORS=${VORN_BENCH_PORTS_ERASE_SECTORS:-45000}
TOOL_ROUNDS=${VORN_BENCH_TOOL_ROUNDS:-5}
TOOL_FILE=/tmp/vorn-tool.img  # TOF's destination
FF_SOURCE=/tmp/ff-source.img  # random sectors, FF's and sg_dd's source
PEER_FILE=/tmp/peer-tool.img  # sg_dd's destination

# sg_dd's arguments for `tool` between `dev` and RAM.
sgdd_args() {
  local tool=$1 dev=$2
  case $tool in
    tof) echo "if=$dev blk_sgio=1 of=$PEER_FILE" ;;
    ff) echo "if=$FF_SOURCE of=$dev blk_sgio=1" ;;
    erase) echo "if=/dev/zero of=$dev blk_sgio=1" ;;
  esac
}
# Sets SECONDS_TAKEN to sg_dd's transfer time over `sectors` sectors, `bpt` a command.
sgdd_seconds() {
  local tool=$1 dev=$2 sectors=$3 bpt=$4
  guest_run "rm -f $PEER_FILE; taskset 1 sg_dd $(sgdd_args "$tool" "$dev") bs=512 bpt=$bpt count=$sectors time=1 2>&1" 900 &&
    [ "$GUEST_RC" = 0 ] || fail "sg_dd ($tool, bpt=$bpt, $dev) failed"
  SECONDS_TAKEN=$(grep -aoE 'time to transfer data: [0-9.]+' <<<"$GUEST_OUT" | awk '{print $5}')
  [ -n "$SECONDS_TAKEN" ] || fail "sg_dd ($tool, bpt=$bpt) printed no time"
}
# Sets SECONDS_TAKEN to the time of VORN's command ("tool") or of the floor ("floor").
guest_tool_seconds() {
  local who=$1 tool=$2 flags=$3 sectors=$4 line label=TOOL file=$TOOL_FILE
  [ "$who" = floor ] && label=FLOOR
  [ "$tool" = ff ] && file=$FF_SOURCE
  [ "$tool" = tof ] && guest_run "rm -f $TOOL_FILE"
  guest_run "taskset 1 vorn_guest_check $flags --device 1 --$who $tool 0:$((sectors - 1)) --file $file" 900 &&
    [ "$GUEST_RC" = 0 ] || fail "$who $tool ($flags) failed"
  line=$(grep -aoE "$label 1 $tool: [0-9.]+ s, [0-9]+ sectors" <<<"$GUEST_OUT")
  [ -n "$line" ] || fail "$who $tool ($flags) printed no time"
  SECONDS_TAKEN=$(awk '{print $4}' <<<"$line")
}
# On SG_IO `node` is the floor's time through the sg node: what its system calls cost over
# the one ioctl.
report_tool() {
  local tool=$1 bus=$2 sectors=$3 vorn=$4 floor=$5 one=$6 many=$7 node=${8:-} per=1
  [ "$tool" = erase ] && per=255
  awk -v t="$tool" -v b="$bus" -v n="$sectors" -v per="$per" -v v="$vorn" -v f="$floor" \
    -v s1="$one" -v s255="$many" -v sg="$node" -v rounds="$TOOL_ROUNDS" 'BEGIN {
    commands = int((n + per - 1) / per)
    printf "BENCH %s %s: %d sectors, %d a command; VORN %.3f s, floor %.3f s, sg_dd bpt=1 %.3f s, bpt=255 %.3f s (medians of %d); floor/VORN %.2f (target >= 0.91), sg_dd bpt=1/VORN %.2f, bpt=255/VORN %.2f (target >= 1.0 for bpt=%d); VORN %.1f us, floor %.1f us per command",
      t, b, n, per, v, f, s1, s255, rounds, f / v, s1 / v, s255 / v, per, v / commands * 1e6, f / commands * 1e6
    if (sg != "") printf "; floor through the sg node %.3f s (%.1f us per command more)", sg, (sg - f) / commands * 1e6
    printf "\n" }' | tee -a "$WORK/bench.txt"
}

# One round of `tool` on the disk `dev` (the peer's node) with VORN's bus flags; `before` and
# `after` run around the floor and VORN (ata_piix unbound for them on the PIIX disk).
declare -a T_ONE T_MANY T_FLOOR T_VORN T_NODE
tool_rounds() {
  local tool=$1 bus=$2 flags=$3 sectors=$4 dev=$5 before=$6 after=$7 r node=""
  for ((r = 0; r < TOOL_ROUNDS; r++)); do
    [ "$bus" = ports ] && piix_disk && dev=$DISK
    sgdd_seconds "$tool" "$dev" "$sectors" 1 && T_ONE[r]=$SECONDS_TAKEN
    sgdd_seconds "$tool" "$dev" "$sectors" 255 && T_MANY[r]=$SECONDS_TAKEN
    [ -n "$before" ] && guest_run "$before"
    guest_tool_seconds floor "$tool" "$flags" "$sectors" && T_FLOOR[r]=$SECONDS_TAKEN
    guest_tool_seconds tool "$tool" "$flags" "$sectors" && T_VORN[r]=$SECONDS_TAKEN
    if [ "$bus" = sgio ]; then
      guest_tool_seconds floor "$tool" "$flags --floor-on $dev-sg" "$sectors" && T_NODE[r]=$SECONDS_TAKEN
    fi
    [ -n "$after" ] && guest_run "$after"
    log "$tool $bus round $((r + 1)): sg_dd ${T_ONE[r]} s and ${T_MANY[r]} s, floor ${T_FLOOR[r]} s, VORN ${T_VORN[r]} s"
  done
  [ "$bus" = sgio ] && node=$(median "${T_NODE[@]}")
  report_tool "$tool" "$bus" "$sectors" "$(median "${T_VORN[@]}")" "$(median "${T_FLOOR[@]}")" \
    "$(median "${T_ONE[@]}")" "$(median "${T_MANY[@]}")" "$node"
}

tools_bench() {
  local sources=$((SGIO_TOOL_SECTORS > PORTS_TOOL_SECTORS ? SGIO_TOOL_SECTORS : PORTS_TOOL_SECTORS))
  guest_run "dd if=/dev/urandom of=$FF_SOURCE bs=512 count=$sources 2>/dev/null" 300
  tool_rounds ff sgio "--sgio 1:/dev/vsata" "$SGIO_TOOL_SECTORS" /dev/vsata "" ""
  tool_rounds tof sgio "--sgio 1:/dev/vsata" "$SGIO_TOOL_SECTORS" /dev/vsata "" ""
  tool_rounds erase sgio "--sgio 1:/dev/vsata" "$SGIO_ERASE_SECTORS" /dev/vsata "" ""
  local unbind="echo $PIIX > /sys/bus/pci/drivers/ata_piix/unbind"
  local bind="echo $PIIX > /sys/bus/pci/drivers/ata_piix/bind"
  tool_rounds ff ports --ports "$PORTS_TOOL_SECTORS" "" "$unbind" "$bind"
  tool_rounds tof ports --ports "$PORTS_TOOL_SECTORS" "" "$unbind" "$bind"
  tool_rounds erase ports --ports "$PORTS_ERASE_SECTORS" "" "$unbind" "$bind"
  guest_run "rm -f $TOOL_FILE $PEER_FILE $FF_SOURCE"
}
