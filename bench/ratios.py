#!/usr/bin/env python3
"""Runs the benchmarks and prints every figure of bench/README.md as a ratio to its floor or
peer, each pair measured side by side in one run of this script.

    scripts/build release
    bench/ratios.py [--build build/release] [--sizes 10000,100000,1000000]

The million-pin commands and their floors run one process each, so that the whole-process peak
resident size (ru_maxrss) of each is its own; the single commands, the soak and the design load
run as one process each. Only the standard library is used.
"""

import argparse
import json
import os
import subprocess
import sys


def run(binary, bench_filter, env=None):
    """The benchmarks of one process, by name, and the process's peak resident size in MB."""
    command = [binary, "--benchmark_filter=" + bench_filter, "--benchmark_format=json"]
    child_env = dict(os.environ, **(env or {}))
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=child_env)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit("%s %s failed" % (binary, bench_filter))
    results = {}
    for bench in json.loads(output)["benchmarks"]:
        parts = bench["name"].split("/")
        arg = parts[1] if len(parts) > 1 and parts[1].isdigit() else ""
        name = parts[0]
        results[(name, arg)] = bench
    return results, usage.ru_maxrss / 1024.0


def one(results, name, arg=""):
    bench = results.get((name, arg))
    if bench is None or bench.get("error_occurred"):
        return None
    return bench


def min_of(kept, value):
    return value if kept is None else min(kept, value)


def ms(t):
    """A time in ms with three figures, so that the small designs' times still tell apart."""
    return "%.2f ms" % t if t < 10 else "%.1f ms" % t


def ratio(a, b):
    return "%.2fx" % (a / b) if a is not None and b else "n/a"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release", help="build folder (default build/release)")
    parser.add_argument("--sizes", default="10000,100000,1000000", help="pin counts of the million-pin commands")
    parser.add_argument("--rounds", type=int, default=3, help="runs of each million-pin command and floor (default 3)")
    args = parser.parse_args()
    pins_binary = os.path.join(args.build, "bench", "bench_pins")
    load_binary = os.path.join(args.build, "bench", "bench_load")

    print("## Million-pin commands against the direct engine calls (time, whole-process peak RSS)")
    print("The pin-list floor walks the benchmark's own list of names; the words floor the names among")
    print("the very words the command is given, which its process holds as the command's does.")
    print("| pins | command | time | pin-list floor | ratio | words floor | ratio "
          "| peak RSS | pin-list floor's | ratio | words floor's | ratio |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    unrecorded = []
    for size in args.sizes.split(","):
        for command, bare, floors in (
                ("BM_AnnotateCommand", "BM_AnnotateUnrecorded", ("BM_AnnotateFloor", "BM_AnnotateWordsFloor")),
                ("BM_AddPinsCommand", "BM_AddPinsUnrecorded", ("BM_AddPinsFloor", "BM_AddPinsWordsFloor"))):
            env = {"BENCH_PINS": size}
            # The best of --rounds runs of each, interleaved: one run moves by a third from the
            # next on a shared machine.
            best = {}
            for _ in range(args.rounds):
                for name in (command, bare) + floors:
                    results, rss = run(pins_binary, "^%s/" % name, env)
                    t = one(results, name)["real_time"]
                    kept = best.get(name, (None, None))
                    best[name] = (min_of(kept[0], t), min_of(kept[1], rss))
            ct, c_rss = best[command]
            (ft, f_rss), (wt, w_rss) = best[floors[0]], best[floors[1]]
            print("| %s | %s | %s | %s | %s | %s | %s | %.0f MB | %.0f MB | %s | %.0f MB | %s |"
                  % (size, command[3:], ms(ct), ms(ft), ratio(ct, ft), ms(wt), ratio(ct, wt), c_rss, f_rss, ratio(c_rss, f_rss),
                     w_rss, ratio(c_rss, w_rss)))
            unrecorded.append((size, command[3:], ct, best[bare][0], ft, wt))

    print()
    print("## The same commands run without being recorded (no record, no history line)")
    print("What a command costs besides writing itself down: the bound its recording is measured against.")
    print("| pins | command | recorded | unrecorded | unrecorded / pin-list floor | unrecorded / words floor "
          "| history's share of the command |")
    print("|---|---|---|---|---|---|---|")
    for size, command, ct, bt, ft, wt in unrecorded:
        print("| %s | %s | %s | %s | %s | %s | %.0f%% |"
              % (size, command, ms(ct), ms(bt), ratio(bt, ft), ratio(bt, wt), 100.0 * (ct - bt) / ct))

    print()
    print("## Single commands in a proc against a Tcl proc taking the same words, and the peer")
    single, _ = run(pins_binary, "^BM_(Proc|Peer)", {"BENCH_PINS": "1000"})
    print("| command | us per command | trivial proc | ratio |")
    print("|---|---|---|---|")
    for name, trivial in (("BM_ProcAnnotate", "BM_ProcAnnotateTrivial"), ("BM_ProcEnableRate", "BM_ProcEnableRateTrivial"),
                          ("BM_ProcGetFrequency", "BM_ProcGetFrequencyTrivial"), ("BM_PeerSetPowerActivity", "BM_PeerTrivial")):
        a, b = one(single, name), one(single, trivial)
        us = a["us_per_cmd"] if a else None
        tus = b["us_per_cmd"] if b else None
        print("| %s | %s | %s | %s |" % (name[3:], "%.3f" % us if us else "not measured",
                                         "%.3f" % tus if tus else "not measured", ratio(us, tus)))
    annotate, peer = one(single, "BM_ProcAnnotate"), one(single, "BM_PeerSetPowerActivity")
    if peer is None:
        print("\nThe peer (OpenSTA, Debian package opensta) is not installed: not measured.")
    else:
        print("\nannotate_pin_frequency against the peer's set_power_activity -input_ports: %s"
              % ratio(annotate["us_per_cmd"], peer["us_per_cmd"]))

    print()
    print("## Soak: a million single-pin commands in one session")
    soak, soak_rss = run(pins_binary, "^BM_SoakSinglePinCommands", {"BENCH_PINS": "1000"})
    s = one(soak, "BM_SoakSinglePinCommands")
    print("peak RSS after 10,000: %.1f MB, after 1,000,000: %.1f MB, ratio %s; history lines kept %d"
          % (s["peak_rss_after_10k_MB"], s["peak_rss_after_1M_MB"],
             ratio(s["peak_rss_after_1M_MB"], s["peak_rss_after_10k_MB"]), s["history_lines"]))

    print()
    print("## Design load against simdjson parsing the same file into its document")
    load, _ = run(load_binary, ".")
    sizes = ["10000", "100000", "1000000"]
    print("| pins | load | simdjson | ratio | ns per pin | peak heap | engine pins + file | ratio |")
    print("|---|---|---|---|---|---|---|---|")
    for size in sizes:
        l, p = one(load, "BM_LoadDesign", size), one(load, "BM_SimdjsonParse", size)
        bound = l["engine_pins_MB"] + l["file_MB"]
        print("| %s | %.1f ms | %s | %s | %.0f | %.0f MB | %.0f MB | %s |"
              % (size, l["real_time"], "%.1f ms" % p["real_time"] if p else "not measured",
                 ratio(l["real_time"], p["real_time"] if p else None), l["ns_per_pin"],
                 l["peak_heap_MB"], bound, ratio(l["peak_heap_MB"], bound)))
    first, last = one(load, "BM_LoadDesign", sizes[0]), one(load, "BM_LoadDesign", sizes[-1])
    print("\nper-pin cost at 1M against 10k: %s" % ratio(last["ns_per_pin"], first["ns_per_pin"]))
    if one(load, "BM_SimdjsonParse", sizes[0]) is None:
        print("simdjson (Debian package libsimdjson-dev) was not found at build time: not measured.")


if __name__ == "__main__":
    main()
