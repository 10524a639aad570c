# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the install tests: an installed vorn, started in FOLDER (which has no VORN.HLP) in
# a tmux server on SOCKET, runs SMART HELP DATA; prints nothing when it found the installed help
# file, else why not.
smart_help_problem() {  # BIN FOLDER SOCKET
  local bin=$1 folder=$2 socket=$3 screen
  printf '#DEVICE=1\r\n' >"$folder/vorn.cfg"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$folder" \
    "TERM=tmux-256color '$bin'; sleep 5"
  for _ in $(seq 50); do
    tmux -L "$socket" capture-pane -p | grep -q "VORN>" && break
    sleep 0.1
  done
  tmux -L "$socket" send-keys -l "smart help data" && tmux -L "$socket" send-keys Enter
  sleep 1
  screen=$(tmux -L "$socket" capture-pane -p)
  tmux -L "$socket" send-keys Escape M-x
  if ! grep -q "Smart -> HELP" <<<"$screen"; then
    echo "SMART HELP did not run: $screen"
  elif grep -q "not found" <<<"$screen"; then
    echo "SMART HELP did not find the installed VORN.HLP: $screen"
  fi
}
