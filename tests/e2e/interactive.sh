#!/usr/bin/env bash
# A session at a terminal (a pseudo-terminal made by script(1)): prompts, commands spanning
# lines, results and errors printed while the session goes on, questions answered by the user,
# the line history kept in ~/.voltaris_history, and exit with a status.
source "$(dirname "$0")/common.bash"
E2E=$2
command -v script >/dev/null || { echo "script(1) is not installed: skipped"; exit 77; }

cat >"$TMP/session.txt" <<'INPUT'
proc twice {x} {
  return [expr {2 * $x}]
}
twice 21
nosuchcommand
puts [e2e_ask]
y
puts [e2e_ask]
maybe
c
puts [e2e_ask]

exit 7
INPUT
HOME="$TMP" TERM=dumb run session "$TMP/session.txt" script -qec "$E2E" /dev/null
tr -d '\r' <"$TMP/session.out" >"$TMP/session.txt.out" && mv "$TMP/session.txt.out" "$TMP/session.out"
expect_status session 7
expect_grep session out '^voltaris> proc twice \{x\} \{$'
expect_grep session out '^> \}$'
expect_grep session out '^42$'
expect_grep session out '^Error: invalid command name "nosuchcommand"$'
# Each question: the asker's prompt, then the message block with the answer taken.
expect_grep session out '^  \[y\]es/\[n\]o/\[c\]ancel \(default: no\)\? \[QUESTION WATBASE-901\] Go on with the widget\?$'
expect_grep session out '^yes$'
expect_grep session out '^  -> Cancel$'
expect_grep session out '^  -> No \(default\)$'
grep -q '^twice 21$' "$TMP/.voltaris_history" 2>/dev/null || fail "session: the line history was not saved"

finish
