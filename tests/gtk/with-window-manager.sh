#!/usr/bin/env bash
# Runs a command on the current display with openbox managing the windows:
# full screen and maximize are requests to a window manager. The manager
# ends with the command; the command's status is the script's.
set -u
openbox --sm-disable &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
# Wait (at most 15 s) until the manager has announced itself on the root window.
for _ in $(seq 150); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  kill -0 "$wm" 2>/dev/null || { echo "openbox did not start" >&2; exit 1; }
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "openbox did not start" >&2; exit 1; }
"$@"
