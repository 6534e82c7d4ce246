#!/usr/bin/env bash
# The power reports through the shell: to standard output, into the set_report_output file one
# after another, the options that hold for one report only, and a refused option.
source "$(dirname "$0")/common.bash"
V=$1

cat >"$TMP/reports.tcl" <<TCL
report_power -powerunit W -rail_breakdown 1
set_report_output "$TMP/power.csv"
report_power -style CSV -instance_breakdown 1 -sortby name
commit_power_settings
report_power_history
set_report_output
puts "recorded: [join [get_recorded_commands] {; }]"
if {[catch {report_power -sortby colour} msg]} { puts "refused: \$msg" }
TCL
run reports /dev/null "$V" "$TMP/reports.tcl"
expect_status reports 0
expect_grep reports out 'Total \(W\)'
expect_grep reports out '^refused: '
grep -q '^Profile,Dynamic (mW),Static (mW),Total (mW)' "$TMP/power.csv" || fail "reports: no CSV summary in the file"
grep -q '^Breakdown by instance' "$TMP/power.csv" || fail "reports: no instance breakdown in the file"
grep -q '^Power history' "$TMP/power.csv" || fail "reports: the history did not follow the report"
grep -q '^1 ' "$TMP/power.csv" || fail "reports: the commit is not in the history"
if grep -q '^recorded: .*report_power' "$TMP/reports.out"; then fail "reports: a report command was recorded"; fi
expect_grep reports out '^recorded: .*commit_power_settings' 

finish
