#!/usr/bin/env bash
# Custom modes and scenarios through the shell: a session builds them, selects and edits the
# scenario and removes the mode it uses; its recorded history, replayed on a fresh design,
# commits the very same design data.
source "$(dirname "$0")/common.bash"
V=$1
python3 -c 'import sqlite3' 2>/dev/null || { echo "python3 with sqlite3 is needed" >&2; exit 77; }
blocks() { python3 -c 'import sqlite3, sys
for name, data in sqlite3.connect(sys.argv[1]).execute("SELECT name, data FROM data_blocks ORDER BY name"):
    print(name); print(data.decode())' "$1"; }

run modes-session /dev/null "$V" --design "$TMP/session.vdb" --history "$TMP/history.tcl" "$E2E_DIR/scripts/modes.tcl"
expect_status modes-session 0
expect_output modes-session
expect_grep modes-session err '^\[WARNING WATBASE-237\] remove_mode invalidated sequence of "Workday"\. Operating mode changed to "Active"\.$'

# The refused commands are not in the history; everything else replays without a word.
grep -q 'Bad\|remove_mode -name Standby' "$TMP/history.tcl" && fail "history: a refused command was recorded"
run replay /dev/null "$V" --design "$TMP/replay.vdb" "$TMP/history.tcl"
expect_status replay 0
blocks "$TMP/session.vdb" >"$TMP/session.blocks"
blocks "$TMP/replay.vdb" >"$TMP/replay.blocks"
grep -q '"name": "Nap", "kind": "custom"' "$TMP/session.blocks" || fail "session: the custom mode was not committed"
cmp -s "$TMP/session.blocks" "$TMP/replay.blocks" || {
  fail "replay: the committed design data differs from the session's"
  diff "$TMP/session.blocks" "$TMP/replay.blocks" >&2
}

# Restored in a new session, the design has the custom mode and the scenario that lost a step;
# selecting that scenario is refused until its steps are mended.
cat >"$TMP/restore.tcl" <<'TCL'
restore_power_settings
set_mode -mode Nap
puts [get_current_profile]
puts [catch {set_scenario -scenario Workday}]
edit_scenario -name Workday -mode Nap:100
set_scenario -scenario Workday
puts [get_current_profile]
TCL
run modes-restore /dev/null "$V" --design "$TMP/session.vdb" "$TMP/restore.tcl"
expect_status modes-restore 0
expect_output modes-restore

finish
