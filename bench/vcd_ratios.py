#!/usr/bin/env python3
"""Measures the VCD activity reader against its byte floor and its peer, side by side in one run,
on the two benchmark files, and prints the figures of bench/README.md as ratios.

    scripts/build release
    bench/vcd_ratios.py [--build build/release] [--dir /tmp/vcd-bench] [--mb 1000] [--rounds 3]

The files are written on demand into --dir (never into the repository): a generated one
(bench/gen_vcd.py) and one an Icarus Verilog simulation of the DES example of the Debian iverilog
package writes (bench/des_tb.v drives it); both of about --mb MB, kept for the next run. Each round
times, one after the other, `cat FILE > /dev/null` (the file in page cache), the reader on one
core and the reader on every core, each reader in a process of its own; the best of the rounds
is kept. gtkwave's vcd2fst converts each file once (Debian gtkwave; "not measured" without it).
The run on every core also checks that its counts are those of the one-core read, exactly.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DES_SOURCE = "/usr/share/doc/iverilog/examples/des.v"
DES_BYTES_PER_CYCLE = 30000  # what bench/des_tb.v dumps per clock cycle, about


def generated_file(path, mb):
    if not os.path.exists(path):
        print("writing %s (%d MB)" % (path, mb), file=sys.stderr)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_vcd.py"), str(mb), "-o", path], check=True)
    return path


def des_file(path, mb, workdir):
    if os.path.exists(path):
        return path
    if shutil.which("iverilog") is None or shutil.which("vvp") is None or not os.path.exists(DES_SOURCE):
        print("iverilog (Debian package iverilog) is missing: the DES file is not measured", file=sys.stderr)
        return None
    print("simulating the DES example into %s (%d MB)" % (path, mb), file=sys.stderr)
    vvp = os.path.join(workdir, "des.vvp")
    subprocess.run(["iverilog", "-s", "des_tb", "-o", vvp, DES_SOURCE, os.path.join(HERE, "des_tb.v")], check=True)
    cycles = int(mb * 1e6 / DES_BYTES_PER_CYCLE)
    subprocess.run(["vvp", "-n", vvp, "+cycles=%d" % cycles, "+vcd=" + path], check=True, stdout=subprocess.DEVNULL)
    return path


def seconds(command, **kwargs):
    start = time.monotonic()
    subprocess.run(command, check=True, **kwargs)
    return time.monotonic() - start


def cat(path):
    with open(os.devnull, "w") as null:
        return seconds(["cat", path], stdout=null)


def reader(binary, path, threads):
    """One read in a process of its own: its time in seconds and its counters."""
    command = [binary, "--benchmark_filter=^BM_ReadVcd/%d/" % threads, "--benchmark_format=json",
               "--benchmark_min_time=0"]
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         env=dict(os.environ, BENCH_VCD=path)).stdout
    bench = json.loads(out)["benchmarks"][0]
    if bench.get("error_occurred"):
        sys.exit("%s: %s" % (path, bench.get("error_message")))
    return bench["real_time"] / 1000.0, bench


def vcd2fst(path, workdir):
    if shutil.which("vcd2fst") is None:
        return None
    out = os.path.join(workdir, "out.fst")
    try:
        return seconds(["vcd2fst", "-v", path, "-f", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        if os.path.exists(out):
            os.remove(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release", help="build folder (default build/release)")
    parser.add_argument("--dir", default="/tmp/vcd-bench", help="where the files are written (default /tmp/vcd-bench)")
    parser.add_argument("--mb", type=int, default=1000, help="size of each file in MB (default 1000)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of cat and reads (default 3)")
    args = parser.parse_args()
    binary = os.path.join(args.build, "bench", "bench_vcd")
    os.makedirs(args.dir, exist_ok=True)
    files = [("generated", generated_file(os.path.join(args.dir, "gen.vcd"), args.mb)),
             ("DES (Icarus)", des_file(os.path.join(args.dir, "des.vcd"), args.mb, args.dir))]

    print("| file | size | cat | one core | / cat | all cores | / cat | vcd2fst | / all cores | / one core "
          "| anon. memory one / all | same |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, path in files:
        if path is None:
            print("| %s | not measured |" % name)
            continue
        size = os.path.getsize(path)
        cat(path)  # into page cache
        best = {"cat": float("inf"), "one": float("inf"), "all": float("inf")}
        counters = {}
        for _ in range(args.rounds):
            best["cat"] = min(best["cat"], cat(path))
            t, counters["one"] = reader(binary, path, 1)
            best["one"] = min(best["one"], t)
            t, counters["all"] = reader(binary, path, 0)
            best["all"] = min(best["all"], t)
        peer = vcd2fst(path, args.dir)
        same = counters["all"].get("same_as_one_core") == 1
        peer_text = ("%.1f s | %.1fx | %.1fx" % (peer, peer / best["all"], peer / best["one"])
                     if peer is not None else "not measured | | ")
        print("| %s | %.0f MB | %.2f s | %.2f s | %.1fx | %.2f s (%d threads) | %.2fx | %s | %.0f / %.0f MB | %s |"
              % (name, size / 1e6, best["cat"], best["one"], best["one"] / best["cat"], best["all"],
                 counters["all"].get("threads", 0), best["all"] / best["cat"], peer_text,
                 counters["one"]["anon_MB"], counters["all"]["anon_MB"], "yes" if same else "NO"))
        sys.stdout.flush()
    print("\nload average at the end: %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
