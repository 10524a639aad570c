#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Faults planted at each of VORN's own files and at the bench's files (a FIFO, a folder, a
# symlink to a file outside, a dangling symlink, a hard link, no permission (moot for root),
# a full disk by RLIMIT_FSIZE),
# then a session that touches them all: a scan broken off, the help, RX, Alt-X. Each run must
# end by itself, with status 0 or 2 (a refused start), never through a link write the file
# outside, and leave no lock file. Not part of the tests: run by hand, it prints one line a run.
#   tools/fuzz/file_faults.sh build/vorn
VORN=$(realpath "${1:?usage: $0 path/to/vorn}")
SOCKET="vorn-faults-$$"
T=(tmux -u -L "$SOCKET")
trap '"${T[@]}" kill-server >/dev/null 2>&1' EXIT
FILES=(vorn.cfg vorn.log drive.log vo_scan.id vorn_rx.buf '!bs!' VORN.HLP vorn-bench.toml
       vorn-sim/drive1.img vorn-sim/drive1.img.state vorn-sim/drive1.img.lock)
# KINDS="full" and TRACE= (no trace, which a full disk would stop first) narrow a run.
read -ra KINDS <<<"${KINDS:-fifo folder symlink dangling hardlink noperm full}"
TRACE=${TRACE---trace trace.txt}
runs=0 bad=0
for file in "${FILES[@]}"; do
  for kind in "${KINDS[@]}"; do
    W=$(mktemp -d) && cd "$W" || exit 1
    mkdir vorn-sim
    "$VORN" --print-bench >vorn-bench.toml
    printf '#DEVICE=1\r\n' >vorn.cfg
    printf 'outside\n' >victim
    # A first run creates the media and the state, so that there is something to fault.
    [ "$file" != vorn.cfg ] && rm -f "$file"
    case $kind in
      fifo) rm -f "$file"; mkfifo "$file" ;;
      folder) rm -f "$file"; mkdir "$file" ;;
      symlink) rm -f "$file"; ln -s "$W/victim" "$file" ;;
      dangling) rm -f "$file"; ln -s "$W/nowhere/x" "$file" ;;
      hardlink) rm -f "$file"; ln victim "$file" ;;
      noperm) [ -e "$file" ] || : >"$file"; chmod 000 "$file" ;;
      full) ;;
    esac
    limit=""
    [ "$kind" = full ] && limit="ulimit -f ${FULL_KB:-8}; trap '' XFSZ;"
    "${T[@]}" new-session -d -s r -x 80 -y 25 -c "$W" \
      "$limit timeout --foreground -s KILL 40 '$VORN' $TRACE 2>err.txt; echo status=\$? >status.txt; sleep 1"
    sleep 1.5
    # Without a usable vorn.cfg the start shows the device list first.
    [ "$file" = vorn.cfg ] && { "${T[@]}" send-keys -t r 1; sleep 1; }
    for k in s c a n Enter; do "${T[@]}" send-keys -t r "$k"; done
    sleep 0.4; "${T[@]}" send-keys -t r F4; sleep 1.2
    "${T[@]}" send-keys -t r Escape; sleep 0.4
    "${T[@]}" send-keys -t r Escape; sleep 0.2
    "${T[@]}" send-keys -t r F1; sleep 0.4; "${T[@]}" send-keys -t r Escape; sleep 0.2
    for k in r x Enter; do "${T[@]}" send-keys -t r "$k"; done
    sleep 0.8; "${T[@]}" send-keys -t r Escape; sleep 0.3
    "${T[@]}" send-keys -t r Escape; sleep 0.2
    "${T[@]}" send-keys -t r M-x
    for _ in $(seq 100); do [ -e status.txt ] && break; sleep 0.1; done
    status=$(cat status.txt 2>/dev/null)
    note=""
    [ -z "$status" ] && note+=" hang"
    case $status in status=0 | status=2) ;; *) note+=" $status" ;; esac
    # vorn.cfg may be a link (its target is rewritten): only the others must leave it alone.
    [ "$(cat victim)" = outside ] || [ "$file:$kind" = vorn.cfg:symlink ] || note+=" victim-written"
    ls vorn-sim/*.lock >/dev/null 2>&1 && [ "$file" != vorn-sim/drive1.img.lock ] && note+=" lock-left"
    grep -q "AddressSanitizer\|runtime error" err.txt && note+=" sanitizer"
    "${T[@]}" kill-server >/dev/null 2>&1
    runs=$((runs + 1))
    [ -n "$note" ] && bad=$((bad + 1))
    echo "$file $kind:${note:- ok} ($(head -c 120 err.txt | tr '\n' ' '))"
    cd / && chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"
  done
done
echo "runs=$runs faulty=$bad"
