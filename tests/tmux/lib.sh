# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the tmux tests: VORN in a detached 80x25 tmux pane, driven with send-keys and read
# with capture-pane. Each test runs its own tmux server on its own socket and folder.
VORN=$(realpath "${1:?usage: $0 path/to/vorn}")
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
WORK=$(mktemp -d)
# A remembered device, so that start-up goes straight to the prompt instead of the device list.
printf '#DEVICE=1\r\n' >"$WORK/vorn.cfg"
SOCKET="vorn-test-$$"
cat >"$WORK/tmux.conf" <<'CONF'
set -g default-terminal tmux-256color
set -g remain-on-exit on
set -g history-limit 0
CONF
T=(tmux -u -L "$SOCKET" -f "$WORK/tmux.conf")
trap '"${T[@]}" kill-server >/dev/null 2>&1; rm -rf "$WORK"' EXIT

S=t  # the session the helpers below talk to
# start [columns rows [command]]: VORN (or the command) in a new session $S of that size.
start() {
  local cmd=${3:-"exec '$VORN'"}
  "${T[@]}" new-session -d -s "$S" -x "${1:-80}" -y "${2:-25}" -c "$WORK" "$cmd"
}
keys() { "${T[@]}" send-keys -t "$S" "$@"; sleep 0.15; }
text() { "${T[@]}" send-keys -t "$S" -l "$1"; sleep 0.15; }
screen() { "${T[@]}" capture-pane -p -t "$S"; }
colours() { "${T[@]}" capture-pane -p -e -t "$S"; }
row() { screen | sed -n "${1}p" | sed 's/ *$//'; }
pane() { "${T[@]}" display -p -t "$S" "$1"; }
fail() {
  echo "FAIL: $*"
  echo "----- screen -----"
  screen
  exit 1
}
# wait_for PATTERN [SECONDS]: up to 5 s (or SECONDS) for the screen to show it.
wait_for() {
  for _ in $(seq $((${2:-5} * 10))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $1"
}
expect_row() {  # expect_row N TEXT: row N is exactly TEXT (trailing blanks ignored)
  local got
  got=$(row "$1")
  [ "$got" = "$2" ] || fail "row $1 is '$got', expected '$2'"
}
wait_dead() {
  for _ in $(seq 50); do
    [ "$(pane '#{pane_dead}')" = 1 ] && return 0
    sleep 0.1
  done
  fail "VORN did not end"
}
