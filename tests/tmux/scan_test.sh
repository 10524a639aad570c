#!/usr/bin/env bash
# The scan in a real terminal: F4 opens the menu, the map, counters and read-outs draw,
# Esc breaks off with "User break" and "Done.", and vorn.log holds the scan's lines.
set -u
vorn=$1
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
dir=$(mktemp -d)
session=vorn-scan-$$
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$dir"' EXIT
printf '#DEVICE=1\r\n#SCAN_LOG=1\r\n' >"$dir/vorn.cfg"

screen() { tmux capture-pane -p -t "$session"; }
# Waits up to $2 seconds for the screen to show $1.
await() {
  for _ in $(seq 1 $(($2 * 10))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: the screen never showed '$1':"
  screen
  exit 1
}

tmux new-session -d -s "$session" -x 80 -y 25 -c "$dir" "TERM=xterm-256color '$vorn'"
await "VORN>" 5
tmux send-keys -t "$session" F4
await "Scan Parameters; [SPACE or ENTER]-change" 10
tmux send-keys -t "$session" Space
await "Scan in : LBA" 5
tmux send-keys -t "$session" F4
await "kb/s]" 10
await "x=UNC  - 1" 10
tmux send-keys -t "$session" Escape
await "Done." 10
screen | grep -qF "User break" || { echo "FAIL: no 'User break'"; screen; exit 1; }
tr -d '\r' <"$dir/vorn.log" | grep -qF " ! UNC  ERROR  in (19890 - 20146)" ||
  { echo "FAIL: vorn.log lacks the UNC line"; cat "$dir/vorn.log"; exit 1; }
tr -d '\r' <"$dir/vorn.log" | grep -q "User Break (Scan) at [0-9]*$" ||
  { echo "FAIL: vorn.log lacks the break"; cat "$dir/vorn.log"; exit 1; }
tmux send-keys -t "$session" "exit" Enter
