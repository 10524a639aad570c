#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Headless runs on small simulated benches: exit statuses, JSON on stdout that matches its
# schema, a scan stopped by a signal that still leaves a whole report, and benches scanned in
# parallel. Usage: headless_test.sh path/to/vorn. Exit 0 passed, 1 failed, 77 skipped.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
"$ROOT/tools/ensure-packages" python3-jsonschema >/dev/null 2>&1 ||
  { echo "python3-jsonschema is missing: skipped"; exit 77; }

UNC='[[drive.defect]]
lba = 50000
count = 1
error = ["unc"]'
BROWN='[[drive.defect]]
lba = 70000
count = 1
delay_ms = 100'
SLOW='[[drive.defect]]
lba = 70000
count = 1
delay_ms = 40'
bench clean VT-CLEAN
bench unc VT-UNC "$UNC"
bench brown VT-BROWN "$BROWN"
bench slow VT-SLOW "$SLOW"

# The exit status of each drive and setting; a scan's summary names its result.
while read -r expected folder args; do
  # shellcheck disable=SC2086
  run --bench "$folder/bench.toml" --scan --report "$WORK/reports" $args
  [ "$RC" = "$expected" ] || fail "--scan $args on $folder: status $RC, not $expected ($ERR)"
  grep -qx "Status: $expected" <<<"$OUT" || fail "the summary of $folder says no status: $OUT"
done <<'CASES'
0 clean
1 unc
1 unc --fail-on error
1 brown
0 brown --fail-on red
0 brown --fail-on error
0 slow
1 slow --fail-on slow
CASES
grep -q "^Blocks: .*unc 1" <<<"$(run --bench unc/bench.toml --scan --report "$WORK/reports"; echo "$OUT")" ||
  fail "the summary does not count the failed block"
# --read scans by READ SECTORS: the same failed block, and the report says which scan ran.
run --bench unc/bench.toml --scan --read --report "$WORK/reports" --json
[ "$RC" = 1 ] && [ "$(json <(echo "$OUT") 'd["settings"]["scan_by"]')" = read ] ||
  fail "--read: status $RC, or the report does not say it read"

# Remapping writes only with --remap: the repairable sector is repaired and the report says so.
bench repair VT-REPAIR '[[drive.defect]]
lba = 60000
count = 1
error = ["unc"]
repairable = true'
run --bench repair/bench.toml --scan --report repair-plain --json
[ "$RC" = 1 ] && [ "$(json <(echo "$OUT") 'len(d["remaps"])')" = 0 ] || fail "a scan without --remap remapped"
run --bench repair/bench.toml --scan --report repair-remap --remap
[ "$RC" = 1 ] || fail "--remap: status $RC"
grep -qx "Remaps: 1 repaired, 0 not" <<<"$OUT" || fail "--remap: $OUT"
run --bench repair/bench.toml --scan --report repair-after
[ "$RC" = 0 ] || fail "the repaired drive still fails: $OUT"

# Usage and device errors: status 2, one line on stderr, nothing on stdout, nothing written.
while IFS='|' read -r args reason; do
  # shellcheck disable=SC2086
  run --bench clean/bench.toml $args
  [ "$RC" = 2 ] || fail "$args: status $RC, not 2"
  [ -z "$OUT" ] || fail "$args printed on stdout: $OUT"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$args: not one line on stderr: $ERR"
  grep -q -- "$reason" <<<"$ERR" || fail "$args: stderr does not say '$reason': $ERR"
done <<'CASES'
--scan --frobnicate|unrecognized option
--scan --id|give only one of them
--id --start 5|need --scan
--json|need --scan, --id or --smart
--scan --device 11|from 1 to 10
--scan --timeout 0|from 1 to 200
--scan --device 2|no drive answers
--id --device 7|no drive answers
--scan --start 201600|beyond the drive's last sector
--scan --start 500 --end 400|is empty
--id --metrics clean/drive.img|one of the bench's own files
CASES
FEATURES='"smart", "security"' bench locked VT-LOCKED 'password = "vorn"'
run --bench locked/bench.toml --scan
[ "$RC" = 2 ] && grep -q "locked by its password" <<<"$ERR" || fail "a locked drive: $RC $ERR"
[ ! -e vorn-reports ] || fail "a refused run wrote a report"
[ ! -e vorn.cfg ] || fail "a headless run wrote vorn.cfg"

# stdout holds the JSON document alone, which matches its schema and says what the drive is.
run --bench clean/bench.toml --id --json
[ "$RC" = 0 ] || fail "--id --json: status $RC ($ERR)"
echo "$OUT" >id.json
validate id.json "$ROOT/data/vorn-identify.schema.json"
[ "$(json id.json 'd["serial"], d["capacity_sectors"], len(d["words"])')" = "VT-CLEAN 201600 256" ] ||
  fail "--id --json: $(json id.json 'd["serial"], d["capacity_sectors"]')"
run --bench unc/bench.toml --smart --json
[ "$RC" = 0 ] || fail "--smart --json: status $RC ($ERR)"
echo "$OUT" >smart.json
validate smart.json "$ROOT/data/vorn-smart.schema.json"
[ "$(json smart.json 'len(d["attributes"]) > 0, d["sectors"]["data"] is not None')" = "True True" ] ||
  fail "--smart --json holds no attributes"
run --bench unc/bench.toml --scan --json --report "$WORK/json-reports"
[ "$RC" = 1 ] || fail "--scan --json: status $RC"
echo "$OUT" >scan.json
json scan.json 'd["format"]' | grep -qx vorn-scan-report || fail "--scan --json prints no report"
if [ -f "$ROOT/data/vorn-scan-report.schema.json" ]; then
  validate scan.json "$ROOT/data/vorn-scan-report.schema.json"
fi
cmp -s scan.json json-reports/*.json || fail "--scan --json differs from the report it wrote"

# SMART: a drive whose reallocated-sectors attribute has fallen to its threshold fails the
# health check with status 1; the same drive with the attribute above it passes.
smart_sectors() {  # FOLDER VALUE: data and thresholds sectors, attribute 5 at VALUE, threshold 36
  python3 - "$1" "$2" <<'PY'
import sys
folder, value = sys.argv[1], int(sys.argv[2])
data, thresholds = bytearray(512), bytearray(512)
data[0] = thresholds[0] = 0x10
data[2:14] = bytes([5, 0x33, 0, value, value, 3, 0, 0, 0, 0, 0, 0])  # 3 reallocated
thresholds[2:4] = bytes([5, 36])
for sector, name in ((data, "smart.bin"), (thresholds, "thresholds.bin")):
    sector[511] = (-sum(sector[:511])) & 0xFF
    open(f"{folder}/{name}", "wb").write(sector)
PY
}
for value in 36 100; do
  bench "smart$value" "VT-SMART$value" 'smart_data = "smart.bin"
smart_thresholds = "thresholds.bin"'
  smart_sectors "smart$value" "$value"
  run --bench "smart$value/bench.toml" --smart --json
  expected=$([ "$value" = 36 ] && echo "1 True 3 threshold-exceeded" || echo "0 False 3 passed")
  echo "$OUT" >"smart$value.json"
  validate "smart$value.json" "$ROOT/data/vorn-smart.schema.json"
  got="$RC $(json "smart$value.json" 'd["failing_now"], d["counts"]["reallocated"], d["health"]')"
  [ "$got" = "$expected" ] || fail "--smart with attribute 5 at $value: $got, not $expected"
done

# A signal in the middle of a scan: the block in hand is finished, the report is whole and
# says how the scan ended, and the status is 128 + the signal.
SPEED=20 CAPACITY=4000000 bench long VT-LONG "$UNC"
for sig in TERM INT; do
  rm -rf "long-$sig"
  "$VORN" --bench long/bench.toml --scan --report "long-$sig" >"long-$sig.out" 2>&1 &
  pid=$!
  sleep 1
  kill -s "$sig" "$pid"
  wait "$pid"
  rc=$?
  expected=$([ "$sig" = TERM ] && echo 143 || echo 130)
  [ "$rc" = "$expected" ] || fail "SIG$sig: status $rc, not $expected: $(cat "long-$sig.out")"
  files=$(ls "long-$sig" | sed 's/.*\.//' | sort | tr '\n' ' ')
  [ "$files" = "html json map " ] || fail "SIG$sig left $files"
  report=$(ls "long-$sig"/*.json)
  [ "$(json "$report" 'd["scan"]["end_reason"]')" = "interrupted by SIG$sig" ] ||
    fail "SIG$sig: the report says $(json "$report" 'd["scan"]["ending"], d["scan"]["end_reason"]')"
  reached=$(json "$report" 'd["scan"]["reached_sector"]')
  [ "$reached" -gt 0 ] && [ "$reached" -lt 4000000 ] || fail "SIG$sig: reached $reached"
done

# Three benches at once, each its own process: three reports, each of its own drive; a
# fourth run on a bench in use is refused and changes nothing.
pids=()
for n in 1 2 3; do
  SPEED=300 CAPACITY=600000 bench "par$n" "VT-PAR$n" "$([ "$n" = 2 ] && echo "$UNC")"
done
for n in 1 2 3; do
  "$VORN" --bench "par$n/bench.toml" --scan --report parallel >"par$n.out" 2>&1 &
  pids+=($!)
done
sleep 0.3
run --bench par1/bench.toml --scan --report parallel
[ "$RC" = 2 ] && grep -q "lock\|in use\|held" <<<"$ERR" || fail "a second run on a bench in use: $RC $ERR"
for n in 1 2 3; do
  wait "${pids[$((n - 1))]}"
  rc=$?
  expected=$([ "$n" = 2 ] && echo 1 || echo 0)
  [ "$rc" = "$expected" ] || fail "parallel run $n: status $rc: $(cat "par$n.out")"
done
[ "$(ls parallel/*.json | wc -l)" = 3 ] || fail "the parallel runs left $(ls parallel)"
for n in 1 2 3; do
  report=$(ls parallel/*"VT-PAR$n"*.json) || fail "no report of VT-PAR$n"
  expected="VT-PAR$n finished 600000 $([ "$n" = 2 ] && echo 1 || echo 0)"
  got=$(json "$report" 'd["drive"]["serial"], d["scan"]["ending"], d["scan"]["sectors_scanned"], d["classes"]["unc"]')
  [ "$got" = "$expected" ] || fail "the report of VT-PAR$n says $got"
done
echo "1 passed, 0 failed"
