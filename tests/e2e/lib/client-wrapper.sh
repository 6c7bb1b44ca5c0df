#!/bin/sh
# Started by WebKitWebDriver in place of the client: runs the e2e build with
# the arguments it was given, keeps its standard error and records its exit
# status for the test that launched it.
if [ -n "$PH_E2E_STDERR_FILE" ]; then exec 2>>"$PH_E2E_STDERR_FILE"; fi
"$PH_E2E_BINARY" "$@"
status=$?
if [ -n "$PH_E2E_STATUS_FILE" ]; then echo "$status" > "$PH_E2E_STATUS_FILE.tmp" && mv "$PH_E2E_STATUS_FILE.tmp" "$PH_E2E_STATUS_FILE"; fi
exit $status
