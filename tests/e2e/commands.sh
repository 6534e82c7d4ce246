#!/usr/bin/env bash
# Commands of the tests' own through the shell's Tcl binding; stdout and the messages on stderr
# are compared whole.
source "$(dirname "$0")/common.bash"
E2E=$2

run commands /dev/null "$E2E" "$E2E_DIR/scripts/commands.tcl"
expect_status commands 0
expect_output commands

# A failing command that is not caught ends the script with its message.
printf 'e2e_set_widget -name alpha\ne2e_set_widget -name locked\nputs unreachable\n' >"$TMP/uncaught.tcl"
run uncaught "$TMP/uncaught.tcl" "$E2E"
expect_status uncaught 1
expect_output uncaught

# Questions: a preset answer (command line or Tcl) wins; without one, nobody is asked in a
# batch run and the default answers.
printf 'puts [e2e_ask]\nset_message_answer E2E_CONTINUE cancel\nputs [e2e_ask]\n' >"$TMP/ask.tcl"
run ask-default "$TMP/ask.tcl" "$E2E"
expect_status ask-default 0
expect_output ask-default
run ask-preset "$TMP/ask.tcl" "$E2E" --answer E2E_CONTINUE=yes
expect_status ask-preset 0
expect_output ask-preset
# --answer is the one option that may be given again: each adds an answer.
run ask-repeated "$TMP/ask.tcl" "$E2E" --answer OTHER=ok --answer E2E_CONTINUE=no
expect_status ask-repeated 0
expect_grep ask-repeated err '^  -> No$'

finish
