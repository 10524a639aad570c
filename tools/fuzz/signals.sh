#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# VORN ended from outside in the middle of its commands: kill -9 and SIGTERM after a few
# delays in ERASE, FF, TOF, SCAN, PWD and HPA, and the terminal closed (under nohup) after
# each prefix of a command's answers. After SIGTERM: status 143, a trace of whole lines, no
# lock file. After kill -9: the next VORN starts on the same bench (state readable, locks
# free). After a closed terminal: VORN ends by itself within 5 s, no lock left. Not part of
# the tests: run by hand, it prints one line a run.
#   tools/fuzz/signals.sh build/vorn
VORN=$(realpath "${1:?usage: $0 path/to/vorn}")
SOCKET="vorn-signals-$$"
T=(tmux -u -L "$SOCKET")
trap '"${T[@]}" kill-server >/dev/null 2>&1' EXIT
declare -A ANSWERS=(
  [erase]=$'y0\r400000\r\r' [ff]=$'ybig.bin\r0\r\r\r' [tof]=$'yout.bin\r0\r400000\r\r'
  [scan]='' [pwd]=$'secret\r' [hpa]=$'1\r1\r100000\ry\r')
runs=0 bad=0
report() {
  runs=$((runs + 1))
  [ -n "$2" ] && bad=$((bad + 1))
  echo "$1:${2:- ok}"
}
fresh() {
  W=$(mktemp -d) && cd "$W" || exit 1
  printf '#DEVICE=1\r\n' >vorn.cfg
  head -c 20000000 /dev/urandom >big.bin
}
# send TEXT: each character as a key.
send() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    case ${1:i:1} in
      $'\r') "${T[@]}" send-keys -t r Enter ;;
      *) "${T[@]}" send-keys -t r -l "${1:i:1}" ;;
    esac
  done
}
start_command() {  # start_command NAME: VORN up, the command typed and its answers sent
  "${T[@]}" new-session -d -s r -x 80 -y 25 -c "$W" \
    "trap '' HUP; echo \$\$ >pid; exec '$VORN' --trace trace.txt 2>err.txt"
  sleep 1.5
  send "$1"$'\r'
  sleep 0.3
  if [ "$1" = scan ]; then "${T[@]}" send-keys -t r F4; else send "${ANSWERS[$1]}"; fi
}
gone() { for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
restarts() {  # the next VORN on the bench reaches its prompt and ends with status 0
  "${T[@]}" kill-server >/dev/null 2>&1
  "${T[@]}" new-session -d -s r -x 80 -y 25 -c "$W" "'$VORN' 2>err2.txt; echo status=\$? >status2; sleep 2"
  for _ in $(seq 50); do "${T[@]}" capture-pane -p -t r | grep -q "VORN>" && break; sleep 0.1; done
  "${T[@]}" send-keys -t r M-x
  for _ in $(seq 50); do [ -e status2 ] && break; sleep 0.1; done
  [ "$(cat status2 2>/dev/null)" = status=0 ] || { echo " restart-failed($(cat err2.txt))"; return; }
}
for cmd in erase ff tof scan pwd hpa; do
  for delay in 0.2 0.7 1.5; do
    for sig in KILL TERM; do
      fresh
      start_command "$cmd"
      sleep "$delay"
      pid=$(cat pid)
      kill -"$sig" "$pid"
      note=""
      gone "$pid" || note+=" not-ended"
      if [ "$sig" = TERM ]; then
        [ -s trace.txt ] && [ "$(tail -c 1 trace.txt | od -An -c | tr -d ' ')" != '\n' ] &&
          note+=" trace-cut"
        grep -qvE '^[0-9]+ (in8|in16|out8|out16) [0-9A-F]{4} [0-9A-F*]{2,4}$' trace.txt &&
          note+=" trace-bad-line"
        ls vorn-sim/*.lock >/dev/null 2>&1 && note+=" lock-left"
      fi
      for s in vorn-sim/*.state; do
        [ -e "$s" ] && ! head -c 14 "$s" | grep -q "vorn-sim-state" && note+=" state-bad($s)"
      done
      ls vorn-sim/*.tmp* >/dev/null 2>&1 && [ "$sig" = TERM ] && note+=" tmp-left"
      note+=$(restarts)
      report "$cmd $sig after ${delay}s" "$note"
      "${T[@]}" kill-server >/dev/null 2>&1
      cd / && rm -rf "$W"
    done
  done
  # The terminal closed after each prefix of the answers.
  answers=${ANSWERS[$cmd]}
  for ((cut = 0; cut <= ${#answers}; cut++)); do
    fresh
    "${T[@]}" new-session -d -s r -x 80 -y 25 -c "$W" \
      "trap '' HUP; echo \$\$ >pid; exec '$VORN' 2>err.txt"
    sleep 1.5
    send "$cmd"$'\r'
    sleep 0.3
    [ "$cmd" = scan ] && "${T[@]}" send-keys -t r F4
    send "${answers:0:cut}"
    sleep 0.5
    pid=$(cat pid)
    "${T[@]}" kill-pane -t r
    note=""
    if ! gone "$pid"; then
      note+=" not-ended(cpu $(ps -o %cpu= -p "$pid"))"
      kill -KILL "$pid"
    fi
    ls vorn-sim/*.lock >/dev/null 2>&1 && note+=" lock-left"
    report "$cmd closed after $cut keys" "$note"
    "${T[@]}" kill-server >/dev/null 2>&1
    cd / && rm -rf "$W"
  done
done
echo "runs=$runs faulty=$bad"
