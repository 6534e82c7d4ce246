#!/usr/bin/env bash
# The live view: voltaris --view at a terminal, its page in headless Chromium, the token, bad
# request bodies, a report through the page, the events under many quick changes
# (tests/e2e/view_session.py). VIEW_SCREENSHOT=1 also keeps the page's screenshot as docs/view.png.
source "$(dirname "$0")/common.bash"
VOLTARIS=$1

if ! command -v chromium >/dev/null 2>&1; then
  echo "SKIP: chromium is not installed (scripts/bootstrap installs it)"
  exit 77
fi
printf 'catch start_view message\nputs $message\ncatch stop_view\n' >"$TMP/probe.tcl"
run probe /dev/null "$VOLTARIS" --no-init --quiet "$TMP/probe.tcl"
if grep -q "built without the HTTP library" "$TMP/probe.out"; then
  echo "SKIP: voltaris was built without cpp-httplib (libcpp-httplib-dev)"
  exit 77
fi

python3 "$E2E_DIR/view_session.py" "$VOLTARIS" "$TMP" "$TMP/view.png" || fail "view_session.py"
if [ "${VIEW_SCREENSHOT:-0}" = 1 ] && [ -s "$TMP/view.png" ]; then
  cp "$TMP/view.png" "$SOURCE_DIR/docs/view.png"
fi

# A port in use is refused with the reason, and the script does not run.
python3 - "$VOLTARIS" "$TMP" <<'PY' || fail "a port in use"
import socket, subprocess, sys
voltaris, tmp = sys.argv[1], sys.argv[2]
with socket.socket() as s:
    s.bind(("127.0.0.1", 0)); s.listen()
    port = s.getsockname()[1]
    r = subprocess.run([voltaris, "--no-init", "--view", str(port), "-"], input="puts ran\n", text=True,
                       capture_output=True, timeout=20)
ok = r.returncode == 1 and "cannot listen on 127.0.0.1:%d" % port in r.stderr and "ran" not in r.stdout
print(r.stderr, file=sys.stderr) if not ok else None
sys.exit(0 if ok else 1)
PY
finish
