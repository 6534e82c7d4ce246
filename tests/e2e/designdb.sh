#!/usr/bin/env bash
# The design database when it cannot do what a command asks: another process's read lock, a
# read-only file or folder, a stored block the engine cannot read. Each fails the command with
# the reason in its Tcl error, and the file keeps what it held.
source "$(dirname "$0")/common.bash"
V=$1

python3 -c 'import sqlite3' 2>/dev/null || { echo "python3 with sqlite3 is needed" >&2; exit 77; }
sql() { python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); r = c.execute(sys.argv[2]).fetchall(); c.commit(); print(r[0][0] if r else "")' "$@"; }
# Permissions bind root only through another user.
as_user() { if [ "$(id -u)" = 0 ]; then setpriv --reuid 65534 --regid 65534 --clear-groups "$@"; else "$@"; fi; }
chmod 755 "$TMP"

printf 'set_domain_frequency -domain_name clk_main -data_freq 30\ncommit_power_settings\n' >"$TMP/commit.tcl"
printf 'restore_power_settings\nputs [get_domain_frequency -domain_name clk_main]\n' >"$TMP/restore.tcl"
chmod 644 "$TMP"/*.tcl

# Another process reads the design all the while: the commit waits, then fails and says why.
"$V" --design "$TMP/locked.vdb" /dev/null
python3 - "$TMP/locked.vdb" "$TMP/held" <<'PY' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("begin")
c.execute("select * from data_blocks").fetchall()
open(sys.argv[2], "w").close()
time.sleep(4)
PY
holder=$!
for _ in $(seq 100); do [ -e "$TMP/held" ] && break; sleep 0.05; done
run lock-commit /dev/null "$V" --design "$TMP/locked.vdb" "$TMP/commit.tcl"
kill "$holder"; wait "$holder" 2>/dev/null
expect_status lock-commit 1
expect_grep lock-commit err '^Error: TMP/commit\.tcl:[0-9]+: \[ACMD-10\] Design database TMP/locked\.vdb: cannot commit the blocks: locked by another process; the design is unchanged\.$'
[ "$(sql "$TMP/locked.vdb" 'select count(*) from data_blocks')" = 0 ] || fail "lock-commit: blocks were written"

# A read-only file restores, but does not take a commit.
"$V" --design "$TMP/ro.vdb" "$TMP/commit.tcl"
chmod 444 "$TMP/ro.vdb"
before=$(sql "$TMP/ro.vdb" 'select hex(data) from data_blocks where name = "asap"')
printf 'restore_power_settings\nset_domain_frequency -domain_name clk_main -data_freq 40\ncommit_power_settings\n' >"$TMP/ro.tcl"
chmod 644 "$TMP/ro.tcl"
run ro-file /dev/null as_user "$V" --design "$TMP/ro.vdb" "$TMP/ro.tcl"
expect_status ro-file 1
expect_grep ro-file err '^Error: TMP/ro\.tcl:[0-9]+: \[ACMD-10\] Design database TMP/ro\.vdb: cannot (store|remove) block "[A-Za-z]+": attempt to write a readonly database; the design is unchanged\.$'
[ "$(sql "$TMP/ro.vdb" 'select hex(data) from data_blocks where name = "asap"')" = "$before" ] || fail "ro-file: the file changed"

# A read-only folder: the journal cannot be made beside the file.
mkdir "$TMP/rodir"
"$V" --design "$TMP/rodir/d.vdb" "$TMP/commit.tcl"
chmod 666 "$TMP/rodir/d.vdb"
chmod 555 "$TMP/rodir"
run ro-folder /dev/null as_user "$V" --design "$TMP/rodir/d.vdb" "$TMP/ro.tcl"
chmod 755 "$TMP/rodir"
expect_status ro-folder 1
expect_grep ro-folder err '^Error: TMP/ro\.tcl:[0-9]+: \[ACMD-10\] Design database TMP/rodir/d\.vdb: cannot .*: the folder of the design file is not writable; the design is unchanged\.$'

# An empty design block: the restore fails, names the block and keeps it for the user.
"$V" --design "$TMP/empty.vdb" "$TMP/commit.tcl"
sql "$TMP/empty.vdb" "update data_blocks set data = x'' where name = 'asap'" >/dev/null
run empty-block /dev/null "$V" --design "$TMP/empty.vdb" "$TMP/restore.tcl"
expect_status empty-block 1
expect_grep empty-block err '^Error: TMP/restore\.tcl:1: \[ACMD-11\] Design block "asap" could not be read: asap:1:1: .*the stored block is unchanged until the next commit replaces it\.$'
[ "$(sql "$TMP/empty.vdb" 'select length(data) from data_blocks where name = "asap"')" = 0 ] || fail "empty-block: the block changed"

finish
