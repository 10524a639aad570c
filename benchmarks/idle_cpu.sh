#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Processor time VORN uses idle at its prompt, over 10 s in an 80x25 tmux pane, and how often
# its main loop wakes (each wake-up is one refresh of the lights).
#   benchmarks/idle_cpu.sh build/vorn [seconds]
set -eu
VORN=$(realpath "${1:?usage: $0 path/to/vorn [seconds]}")
SECONDS_TO_WATCH=${2:-10}
WORK=$(mktemp -d)
T=(tmux -L "vorn-idle-$$" -f /dev/null)
trap '"${T[@]}" kill-server >/dev/null 2>&1; rm -rf "$WORK"' EXIT
printf '#DEVICE=1\r\n' >"$WORK/vorn.cfg"
"${T[@]}" new-session -d -x 80 -y 25 -c "$WORK" "exec '$VORN'"
sleep 1
PID=$("${T[@]}" list-panes -F '#{pane_pid}')
read -r cpu0 _ switches0 </proc/"$PID"/schedstat
sleep "$SECONDS_TO_WATCH"
read -r cpu1 _ switches1 </proc/"$PID"/schedstat
awk -v c=$((cpu1 - cpu0)) -v s=$((switches1 - switches0)) -v t="$SECONDS_TO_WATCH" 'BEGIN {
  printf "idle at the prompt: %.2f%% of one core, %.0f wake-ups a second\n", c / t / 1e7, s / t }'
"${T[@]}" send-keys M-x
