#!/usr/bin/env python3
"""Drives a program at a pseudo-terminal, as a person would type at it.

usage: pty_session.py STEPS TRANSCRIPT PROGRAM [ARG...]

STEPS holds one step a line: "send TEXT" types TEXT (Python escapes: \\t for Tab, \\r for Enter,
\\x03 for Ctrl-C, \\x1b[A for the Up arrow); "expect REGEX" waits until the output since the last
match holds REGEX. The whole output goes to TRANSCRIPT. Exits 1 naming the step that did not
come, 0 when every step came and the program ended.
"""
import os
import pty
import re
import select
import sys
import time

# A guard against a hung program, not a measure of speed.
GIVE_UP_SECONDS = 20


def main():
    steps_path, transcript_path, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(steps_path) as f:
        steps = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    output = b""
    seen = 0
    failed = None

    def read_some(timeout):
        nonlocal output
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(fd, 4096)
        except OSError:
            return False
        if not data:
            return False
        # The terminal's carriage returns say nothing the steps care about.
        output += data.replace(b"\r", b"")
        return True

    for step in steps:
        verb, _, arg = step.partition(" ")
        if verb == "send":
            os.write(fd, arg.encode().decode("unicode_escape").encode("latin-1"))
        elif verb == "expect":
            pattern = re.compile(arg.encode())
            deadline = time.monotonic() + GIVE_UP_SECONDS
            while True:
                match = pattern.search(output, seen)
                if match:
                    seen = match.end()
                    break
                if time.monotonic() > deadline or not read_some(0.2):
                    failed = step
                    break
            if failed:
                break
    deadline = time.monotonic() + GIVE_UP_SECONDS
    while time.monotonic() < deadline and read_some(0.2):
        pass
    with open(transcript_path, "wb") as f:
        f.write(output)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    if failed:
        print(f"pty_session: never came: {failed}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
