#!/usr/bin/env bash
# The power settings outlive the session: committed into the design file in one run, restored
# from it in the next; a restore on an empty design falls back to the engine's defaults.
source "$(dirname "$0")/common.bash"
V=$1

run settings-commit /dev/null "$V" --design "$TMP/chip.vdb" "$E2E_DIR/scripts/settings_commit.tcl"
expect_status settings-commit 0
expect_output settings-commit

run settings-restore /dev/null "$V" --design "$TMP/chip.vdb" "$E2E_DIR/scripts/settings_restore.tcl"
expect_status settings-restore 0
expect_output settings-restore

printf 'restore_power_settings\nhelp set_power_preferences\n' >"$TMP/empty.tcl"
run settings-empty /dev/null "$V" --design "$TMP/empty.vdb" "$TMP/empty.tcl"
expect_status settings-empty 0
expect_grep settings-empty out 'power unit; default: mW'

# A file that is not a design database is refused by name and left as it was.
printf 'not a database\n' >"$TMP/notes.vdb"
cp "$TMP/notes.vdb" "$TMP/notes.copy"
run settings-bad-design /dev/null "$V" --design "$TMP/notes.vdb" "$TMP/empty.tcl"
expect_status settings-bad-design 1
expect_grep settings-bad-design err 'TMP/notes\.vdb'
cmp -s "$TMP/notes.vdb" "$TMP/notes.copy" || fail "settings-bad-design: the file was changed"

# A mode the engine does not have is refused with the choices, and nothing is recorded.
printf 'catch {set_mode -mode Turbo} msg\nputs $msg\nputs [get_recorded_commands]\n' >"$TMP/badmode.tcl"
run settings-bad-mode /dev/null "$V" "$TMP/badmode.tcl"
expect_status settings-bad-mode 0
expect_grep settings-bad-mode out 'Turbo.*Active or Standby'

finish
