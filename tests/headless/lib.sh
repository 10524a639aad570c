# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the headless tests: the built binary, a folder of their own, small benches written
# as TOML, and one helper that runs VORN and keeps its stdout, stderr and exit status apart.
VORN=$(realpath "${1:?usage: $0 path/to/vorn}")
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$(mktemp -d)
cleanup_hooks=()
trap 'for h in "${cleanup_hooks[@]}"; do eval "$h"; done; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

fail() {
  echo "FAIL: $*"
  exit 1
}

# bench NAME SERIAL [DEFECT-TOML]: a one-drive bench of 201600 sectors, fast enough that a
# whole scan takes a fraction of a second in real time, in its own folder NAME/.
bench() {
  mkdir -p "$1"
  cat >"$1/bench.toml" <<TOML
[[drive]]
device = 1
model = "VORN TEST-1"
serial = "$2"
firmware = "1.0"
cylinders = 200
heads = 16
sectors = 63
capacity = ${CAPACITY:-201600}
media = "drive.img"
mb_per_s = [${SPEED:-1500}, ${SPEED:-1500}]
features = [${FEATURES:-\"smart\"}]
${3:-}
TOML
}

# run ARGS...: VORN with ARGS; sets OUT, ERR and RC.
run() {
  "$VORN" "$@" >"$WORK/out" 2>"$WORK/err"
  RC=$?
  OUT=$(cat "$WORK/out")
  ERR=$(cat "$WORK/err")
}

# validate JSON-FILE SCHEMA-FILE: fails the test with jsonschema's reason.
validate() {
  python3 - "$1" "$2" <<'PY' || fail "$1 does not match $2"
import json, sys, jsonschema
doc = json.load(open(sys.argv[1]))
jsonschema.validate(doc, json.load(open(sys.argv[2])))
PY
}

# jq-like: json FILE EXPR prints the Python expression EXPR over the document `d`.
json() {
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}
