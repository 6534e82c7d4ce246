# Shared by the end-to-end scripts (sourced, not a test itself).
#
# run NAME INPUT COMMAND...   runs COMMAND with standard input from INPUT and keeps its exit
#                             status and outputs; the temporary directory reads as TMP in them.
# expect_status NAME N        the exit status was N.
# expect_output NAME          stdout / stderr equal expected/NAME.out / expected/NAME.err, for
#                             each of the two files that exists (E2E_UPDATE=1 rewrites them).
# expect_grep NAME out|err RE the output contains a line matching the extended regex RE.
# finish                      exits non-zero when any expectation failed.
set -u

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SOURCE_DIR="${WAT_SOURCE_DIR:-$(cd "$E2E_DIR/../.." && pwd)}"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
# The user's own ~/.voltarisrc and line history stay out of the tests.
export HOME="$TMP"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  local name=$1 input=$2
  shift 2
  "$@" <"$input" >"$TMP/$name.out" 2>"$TMP/$name.err"
  echo $? >"$TMP/$name.status"
  sed -i "s#$TMP#TMP#g" "$TMP/$name.out" "$TMP/$name.err"
}

expect_status() {
  local got
  got=$(cat "$TMP/$1.status")
  if [ "$got" != "$2" ]; then
    fail "$1: exit status $got, expected $2"
    sed 's/^/  | /' "$TMP/$1.err" >&2
  fi
}

expect_output() {
  local name=$1 stream
  for stream in out err; do
    local expected="$E2E_DIR/expected/$name.$stream"
    if [ "${E2E_UPDATE:-0}" = 1 ]; then
      cp "$TMP/$name.$stream" "$expected"
    elif [ -f "$expected" ]; then
      diff -u "$expected" "$TMP/$name.$stream" >&2 || fail "$name: std$stream differs from expected/$name.$stream"
    fi
  done
}

expect_grep() {
  if ! grep -Eq -- "$3" "$TMP/$1.$2"; then
    fail "$1: std$2 has no line matching '$3'"
    sed 's/^/  | /' "$TMP/$1.$2" >&2
  fi
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures expectation(s) failed" >&2
    exit 1
  fi
}
