#!/bin/sh
# Runs a command in a network namespace of its own with loopback up, so that
# the test origin's fixed port (the e2e build's compiled remote URL) never
# clashes with another run on the same machine, and in a mount namespace of
# its own, where a test may make the test origin's certificate trusted by
# the system (lib/harness.mjs, trustTestCertificate). Falls back to the
# shared network and mounts when namespaces are not available (not root).
if unshare -n -m true 2>/dev/null; then
  exec unshare -n -m sh -c 'ip link set lo up && PH_E2E_PRIVATE_MOUNTS=1 exec "$@"' sh "$@"
fi
exec "$@"
