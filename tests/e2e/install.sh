#!/usr/bin/env bash
# The installed tree: cmake --install into a temporary prefix, moved elsewhere afterwards, runs
# a script with its own configuration and libraries, and carries the headers, the pkg-config
# file and the command reference with its man pages.
source "$(dirname "$0")/common.bash"
V=$1
BUILD=$(dirname "$V")
command -v cmake >/dev/null || { echo "cmake is not installed: skipped"; exit 77; }

cmake --install "$BUILD" --prefix "$TMP/first" >"$TMP/install.log" 2>&1 || fail "install: $(tail -n 3 "$TMP/install.log")"
mv "$TMP/first" "$TMP/moved"
P="$TMP/moved"
for file in bin/voltaris lib/libwatbase.so lib/libwathost.so share/voltaris/voltaris.cfg include/host/acmd.h \
            include/watbase/watmodel.h lib/pkgconfig/watbase.pc share/man/mann/set_domain_frequency.n \
            share/doc/watbase/reference/index.md; do
  [ -e "$P/$file" ] || fail "install: $file is missing"
done

# The script names come from the installed configuration: with a renamed command there, the
# shell knows it by that name, whatever the build tree says.
sed -i 's/^WATTERA_SCRIPT_CMD_24 = .*/WATTERA_SCRIPT_CMD_24 = choose_mode/' "$P/share/voltaris/voltaris.cfg"
printf 'choose_mode -mode Standby\nputs [get_modes]\nputs [get_recorded_commands]\n' >"$TMP/run.tcl"
(cd "$TMP" && env -u WAT_SOURCE_DIR HOME="$TMP" "$P/bin/voltaris" run.tcl) >"$TMP/installed.out" 2>"$TMP/installed.err"
echo $? >"$TMP/installed.status"
expect_status installed 0
expect_grep installed out '^Active Standby$'
expect_grep installed out '^choose_mode -mode Standby$'

run version /dev/null "$P/bin/voltaris" --version
expect_grep version out '^voltaris [0-9]+\.[0-9]+\.[0-9]+ \(source revision [^)]+\)$'
expect_grep version out '^watbase [0-9]'

if command -v pkg-config >/dev/null; then
  PKG_CONFIG_PATH="$P/lib/pkgconfig" pkg-config --libs watbase >"$TMP/pc.out" 2>&1 || fail "pkg-config: $(cat "$TMP/pc.out")"
  grep -q -- '-lwatbase' "$TMP/pc.out" || fail "pkg-config: no -lwatbase in $(cat "$TMP/pc.out")"
fi

finish
