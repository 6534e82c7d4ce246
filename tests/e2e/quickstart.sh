#!/usr/bin/env bash
# The example a new user runs first keeps working, and its recorded lines replay.
source "$(dirname "$0")/common.bash"
V=$1

run quickstart /dev/null "$V" --history "$TMP/quickstart-history.tcl" "$SOURCE_DIR/examples/quickstart.tcl"
expect_status quickstart 0
expect_grep quickstart out '^recorded:$'
grep -q '^Error:' "$TMP/quickstart.err" && fail "quickstart: a command failed"

run quickstart-replay /dev/null "$V" "$TMP/quickstart-history.tcl"
expect_status quickstart-replay 0
# The import's information names the file it read; anything else on the error stream is a fault.
grep -v '^\[INFO REFENGINE-1\] Imported ' "$TMP/quickstart-replay.err" > "$TMP/quickstart-replay.msgs" || true
[ -s "$TMP/quickstart-replay.msgs" ] && fail "quickstart-replay: messages while replaying: $(cat "$TMP/quickstart-replay.msgs")"

finish
