#!/usr/bin/env bash
# Commits killed at random moments: a fresh shell restores the old or the new settings, never a
# mix, and the file stays whole, also while another process reads it (crash_commit.py).
source "$(dirname "$0")/common.bash"
V=$1

python3 -c 'import sqlite3' 2>/dev/null || { echo "python3 with sqlite3 is needed" >&2; exit 77; }
python3 "$E2E_DIR/crash_commit.py" "$V" "$TMP" --trials "${CRASH_TRIALS:-100}" --reader || fail "crash: see above"
finish
