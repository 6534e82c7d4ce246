#!/usr/bin/env bash
# Operating conditions and thermal settings through the shell: set, read back, refused when
# wrong, and the same after a restore in a second run on the same design file.
source "$(dirname "$0")/common.bash"
V=$1

run conditions-set /dev/null "$V" --design "$TMP/chip.vdb" "$E2E_DIR/scripts/conditions.tcl"
expect_status conditions-set 0
expect_output conditions-set

run conditions-restore /dev/null "$V" --design "$TMP/chip.vdb" "$E2E_DIR/scripts/conditions.tcl" restore
expect_status conditions-restore 0
# What the second run reads is what the first one left after its changes.
tail -n "$(wc -l <"$TMP/conditions-restore.out")" "$TMP/conditions-set.out" >"$TMP/after-set"
cmp -s "$TMP/after-set" "$TMP/conditions-restore.out" || {
  fail "conditions-restore: the restored settings differ from the committed ones"
  diff "$TMP/after-set" "$TMP/conditions-restore.out" >&2
}

finish
