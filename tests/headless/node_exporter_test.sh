#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A headless scan's metrics as Prometheus sees them: promtool accepts the file, and Debian's
# node_exporter, started here on a loopback port with its textfile collector on a folder of
# the test's own, serves VORN's metrics with their labels and values. The exporter is stopped
# by its pid. Usage: node_exporter_test.sh path/to/vorn. Exit 0 passed, 1 failed, 77 skipped.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
"$ROOT/tools/ensure-packages" prometheus prometheus-node-exporter curl >/dev/null 2>&1 ||
  { echo "prometheus-node-exporter, prometheus (promtool) or curl missing: skipped"; exit 77; }

bench unc VT-METRICS '[[drive.defect]]
lba = 50000
count = 1
error = ["unc"]

[[drive.defect]]
lba = 90000
count = 1
delay_ms = 100'
mkdir textfiles
run --bench unc/bench.toml --scan --report reports --metrics textfiles/vorn.prom
[ "$RC" = 1 ] || fail "the scan: status $RC ($ERR)"
[ -f textfiles/vorn.prom ] || fail "no metrics file"
[ -z "$(ls textfiles | grep -v '^vorn.prom$')" ] || fail "a temporary file was left: $(ls textfiles)"
check=$(promtool check metrics <textfiles/vorn.prom 2>&1) || fail "promtool check metrics: $check"
[ -z "$check" ] || fail "promtool check metrics complains: $check"

# A free loopback port: the kernel's choice for a socket that is closed again at once.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
  --collector.textfile --collector.textfile.directory="$WORK/textfiles" >exporter.log 2>&1 &
exporter=$!
cleanup_hooks+=("kill $exporter 2>/dev/null; wait $exporter 2>/dev/null")
for _ in $(seq 50); do
  curl -sf --max-time 2 "http://127.0.0.1:$port/metrics" >metrics.txt && break
  sleep 0.1
done
[ -s metrics.txt ] || fail "node_exporter did not answer: $(cat exporter.log)"
grep -q 'node_textfile_scrape_error 0' metrics.txt ||
  fail "node_exporter could not read the file: $(grep textfile metrics.txt)"

# The delayed block is timed by real polls, so on a loaded machine it may land a class lower
# or higher: the report says which, and the metrics must agree with it.
report=$(ls reports/*.json)
late=$(json "$report" 'sum(d["classes"][c] for c in ("slow", "brown", "red"))')
[ "$late" = 1 ] || fail "the delayed block is not among the slow classes: $late"
brown=$(json "$report" 'd["classes"]["brown"]')

# Samples as node_exporter serves them, labels sorted by name.
labels='device="bench:1",model="VORN TEST-1",serial="VT-METRICS"'
while read -r name extra value; do
  sample="$name{${extra:+$extra,}$labels}"
  [ "$extra" = "-" ] && sample="$name{$labels}"
  line=$(grep -F "$sample " metrics.txt) || fail "no $sample in: $(grep '^vorn_' metrics.txt)"
  [ "${line##* }" = "$value" ] || fail "$line: not $value"
done <<SAMPLES
vorn_scan_blocks class="unc" 1
vorn_scan_blocks class="brown" $brown
vorn_scan_failed_blocks - 1
vorn_scan_sectors - 201600
vorn_scan_finished - 1
vorn_scan_exit_status - 1
vorn_drive_capacity_bytes - 1.032192e+08
vorn_smart_healthy - 1
SAMPLES
for name in vorn_scan_duration_seconds vorn_scan_throughput_bytes_per_second \
  vorn_smart_pending_sectors vorn_last_run_timestamp_seconds; do
  grep -q "^$name{" metrics.txt || fail "node_exporter serves no $name"
done
grep -q '^# TYPE vorn_smart_reallocated_sectors_total counter' metrics.txt ||
  fail "the reallocated count is not a counter"
echo "1 passed, 0 failed"
