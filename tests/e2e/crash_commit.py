"""Commits of the power settings killed at random moments through the real shell.

Each trial starts a fresh voltaris on the same design file. It restores the settings, prints them,
waits for a line on its input (the file is checked meanwhile), and then changes and commits them in a loop until it is killed with SIGKILL at a random moment.
The next trial's restore must bring back exactly the last committed settings or the ones whose
commit was under way, never a mix of two commits, never an error, and the file must stay whole.
With --reader, in every other trial another process keeps taking read transactions on the file
while the commits run: a commit then either succeeds or fails with the database's reason.

usage: crash_commit.py VOLTARIS WORKDIR [--trials N] [--reader] [--seed S]
"""
import argparse
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import threading
import time

LOOP = r"""
restore_power_settings
help set_power_preferences
puts "freq [get_domain_frequency -domain_name clk_main]"
puts ready
flush stdout
gets stdin
set i [lindex $argv 0]
while 1 {
    set_power_preferences -powerunit [lindex {W mW uW} [expr {$i % 3}]] -toggle [expr {($i / 3) % 2 ? "true" : "false"}]
    set_domain_frequency -domain_name clk_main -data_freq [expr {$i % 40 + 41}]
    if {[catch commit_power_settings msg]} {puts "failed $i $msg"} else {puts "committed $i"}
    flush stdout
    incr i
}
"""

# The settings a commit of step i writes: two in the preference block, one in the design block,
# so that blocks of different commits never read back as the settings of one.
DEFAULTS = ("mW", "FALSE", 25.0)


def settings_of(step):
    return (("W", "mW", "uW")[step % 3], "TRUE" if (step // 3) % 2 else "FALSE", float(step % 40 + 41))


class Reader(threading.Thread):
    """Another process's reads: short read transactions, one after the other."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.stop = threading.Event()

    def run(self):
        db = sqlite3.connect(self.path, timeout=10, isolation_level=None)
        while not self.stop.is_set():
            db.execute("BEGIN")
            db.execute("SELECT * FROM data_blocks").fetchall()
            time.sleep(random.uniform(0, 0.02))
            db.execute("COMMIT")
            time.sleep(random.uniform(0, 0.005))
        db.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("voltaris")
    parser.add_argument("workdir")
    parser.add_argument("--trials", type=int, default=100)
    parser.add_argument("--reader", action="store_true")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    random.seed(seed)
    design = os.path.join(args.workdir, "crash.vdb")
    script = os.path.join(args.workdir, "crash_loop.tcl")
    for leftover in (design, design + "-journal"):
        if os.path.exists(leftover):
            os.remove(leftover)
    with open(script, "w") as out:
        out.write(LOOP)

    durable = DEFAULTS  # what the file holds for sure
    in_flight = None  # what a commit under way at the kill may have left instead
    step = 0
    consistent = journals = committed = refused = 0
    problems = []
    for trial in range(args.trials):
        shell = subprocess.Popen([args.voltaris, "--design", design, script, str(step)], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        head = []
        for line in shell.stdout:
            head.append(line)
            if line.strip() == "ready":
                break
        text = "".join(head)
        unit = re.search(r"power unit; default: (\w+)", text)
        toggle = re.search(r"use toggle rates; default: (\w+)", text)
        freq = re.search(r"^freq ([0-9.]+)$", text, re.M)
        if not (unit and toggle and freq and text.rstrip().endswith("ready")):
            shell.kill()
            _, err = shell.communicate()
            problems.append(f"trial {trial}: no restore: {text!r} {err!r}")
            break
        restored = (unit.group(1), toggle.group(1), float(freq.group(1)))
        allowed = [durable] + ([in_flight] if in_flight else [])
        if restored in allowed:
            consistent += 1
        else:
            problems.append(f"trial {trial}: restored {restored}, expected one of {allowed}")
        # Checked while the shell waits: a loop of commits would starve this reader.
        check = sqlite3.connect(design, timeout=10)
        verdict = check.execute("PRAGMA integrity_check").fetchone()[0]
        check.close()
        if verdict != "ok":
            problems.append(f"trial {trial}: integrity_check says {verdict}")
        shell.stdin.write("go\n")
        shell.stdin.flush()

        reader = Reader(design) if args.reader and trial % 2 else None
        if reader:
            reader.start()
        time.sleep(random.uniform(0, 0.04))
        os.kill(shell.pid, signal.SIGKILL)
        out, err = shell.communicate()
        if reader:
            reader.stop.set()
            reader.join()
        if os.path.exists(design + "-journal"):
            journals += 1

        durable = restored
        last = step - 1
        for line in out.splitlines():
            words = line.split(" ", 2)
            if words[0] == "committed":
                last = int(words[1])
                durable = settings_of(last)
                committed += 1
            elif words[0] == "failed":
                last = int(words[1])
                refused += 1
                if "locked by another process" not in line:
                    problems.append(f"trial {trial}: a commit failed without the database's reason: {line}")
        errors = [l for l in err.splitlines() if l.startswith("[") and "locked by another process" not in l]
        if errors or (refused and not args.reader):
            problems.append(f"trial {trial}: unexpected messages: {err!r}")
        in_flight = settings_of(last + 1)
        step = last + 2

    mode = "half of them beside a reader" if args.reader else "alone"
    print(f"crash test, {mode}: {consistent}/{args.trials} restores consistent; {journals} kills left a journal; "
          f"{committed} commits succeeded, {refused} failed cleanly (seed {seed})")
    for problem in problems[:10]:
        print("  " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
