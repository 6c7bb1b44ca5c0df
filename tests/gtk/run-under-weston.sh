#!/bin/sh
# Runs a command as a Wayland client of a headless weston of its own (a
# fresh runtime folder and socket, no X server), then stops the compositor.
set -u
dir=$(mktemp -d /tmp/ph-weston-XXXXXX) || exit 1
chmod 700 "$dir"
printf '[shell]\npanel-position=none\nlocking=false\n' > "$dir/weston.ini"
XDG_RUNTIME_DIR=$dir weston --backend=headless-backend.so --use-pixman --width=1600 --height=1000 \
  --socket=ph-wayland --config="$dir/weston.ini" --idle-time=0 --log="$dir/weston.log" &
weston=$!
trap 'kill $weston 2>/dev/null; wait $weston 2>/dev/null; rm -rf "$dir"' EXIT
# Up to ten seconds for the socket.
tries=0
while [ ! -S "$dir/ph-wayland" ]; do
  if ! kill -0 $weston 2>/dev/null || [ $tries -ge 200 ]; then
    echo "weston did not start:" >&2
    cat "$dir/weston.log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
env -u DISPLAY XDG_RUNTIME_DIR="$dir" WAYLAND_DISPLAY=ph-wayland GDK_BACKEND=wayland "$@"
