#!/usr/bin/env bash
# Script names and switches from the configuration: a name that is already a command is
# refused with a warning naming its key, the command it would have replaced still works and the
# shell starts; a bad switch value is reported once however often the library reads it.
source "$(dirname "$0")/common.bash"
V=$1

printf 'puts hello\nset x 1\nputs [history]\nputs [info commands create_domain]\nhelp\n' >"$TMP/probe.tcl"
# key=name|what the warning says
shadows=(
  "WATTERA_SCRIPT_CMD_34=puts|\"puts\", which is already a Tcl command"
  "WATTERA_SCRIPT_CMD_34=set|\"set\", which is already a Tcl command"
  "WATTERA_SCRIPT_CMD_34=history|\"history\", which is a command of the shell"
)
for entry in "${shadows[@]}"; do
  IFS='|' read -r setting pattern <<<"$entry"
  name=shadow-${setting#*=}
  env "$setting" "$V" "$TMP/probe.tcl" </dev/null >"$TMP/$name.out" 2>"$TMP/$name.err"
  echo $? >"$TMP/$name.status"
  expect_status "$name" 0
  expect_grep "$name" err "^\[WARNING VOLTARIS-1\] Configuration key WATTERA_SCRIPT_CMD_34 names the command $pattern; the library command is not registered under that name\.$"
  [ "$(wc -l <"$TMP/$name.err")" -eq 1 ] || fail "$name: expected the one warning on stderr"
  expect_grep "$name" out '^hello$'
  expect_grep "$name" out '^create_domain$'
  # help lists the library's commands by name alone: the refused one is not among them.
  grep -qx "${setting#*=}" "$TMP/$name.out" && fail "$name: help lists the refused name"
done

# Two keys naming one command: neither gets it, and each warning names the other key.
WATTERA_SCRIPT_CMD_34=create_domain run shadow-twice "$TMP/probe.tcl" "$V"
expect_status shadow-twice 0
expect_grep shadow-twice err '^\[WARNING VOLTARIS-1\] Configuration key WATTERA_SCRIPT_CMD_4 names the command "create_domain", which configuration key WATTERA_SCRIPT_CMD_34 also names; '
expect_grep shadow-twice err '^\[WARNING VOLTARIS-1\] Configuration key WATTERA_SCRIPT_CMD_34 names the command "create_domain", which configuration key WATTERA_SCRIPT_CMD_4 also names; '
grep -q '^create_domain$' "$TMP/shadow-twice.out" && fail "shadow-twice: create_domain was registered"

# A feature switch the library reads at every use: one report, and the session goes on (an
# unreadable switch counts as off, so the enhanced domain commands are left out).
printf 'puts done\n' >"$TMP/switch.tcl"
WATTERA_NEW_DOMAINS_TAB=maybe run bad-switch "$TMP/switch.tcl" "$V"
expect_status bad-switch 0
expect_grep bad-switch out '^done$'
[ "$(grep -c 'WATTERA_NEW_DOMAINS_TAB' "$TMP/bad-switch.err")" -eq 1 ] || {
  fail "bad-switch: the bad value was not reported exactly once"
  sed 's/^/  | /' "$TMP/bad-switch.err" >&2
}

finish
