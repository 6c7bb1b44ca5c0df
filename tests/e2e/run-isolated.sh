#!/bin/sh
# Runs a command in a network namespace of its own with loopback up, so that
# the test origin's fixed port (the e2e build's compiled remote URL) never
# clashes with another run on the same machine. Falls back to the shared
# network when namespaces are not available (not root).
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
