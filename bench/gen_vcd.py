#!/usr/bin/env python3
"""Writes a synthetic VCD file for the activity reader's benchmark.

About SIGNALS signals below tb/dut, 85% of them scalars and the rest vectors of 8 to 32 bits, in
four clock domains. Each data signal toggles at the rising edges of its domain's clock with a fixed
share of them (0 to 50%): signals of one share and phase toggle together, which is what lets a
script write a GB in reasonable time. The file grows until it holds about SIZE MB.

    bench/gen_vcd.py 1000 -o /tmp/gen.vcd            # about 1 GB
    bench/gen_vcd.py 50 --signals 2000 -o small.vcd
"""
import argparse
import heapq
import random

CODE_CHARS = [chr(c) for c in range(33, 127)]


def code(n):
    text = ""
    while True:
        text += CODE_CHARS[n % 94]
        n //= 94
        if n == 0:
            return text


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("size_mb", type=float)
    ap.add_argument("--signals", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("-o", "--output", required=True)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    domains = [("clk_a", 10000), ("clk_b", 12500), ("clk_c", 16000), ("clk_d", 40000)]  # periods in ps
    periods = [2, 3, 4, 5, 8, 10, 20, 50, 100, 0]  # toggles every p rising edges (0: never)
    header = ["$date generated $end", "$version gen_vcd.py $end", "$timescale 1ps $end",
              "$scope module tb $end", "$scope module dut $end"]
    # buckets[domain][(period, phase)] = [(code, width)]
    buckets = [dict() for _ in domains]
    next_code = 0
    clock_codes = []
    for name, _ in domains:
        clock_codes.append(code(next_code))
        header.append("$var wire 1 %s %s $end" % (code(next_code), name))
        next_code += 1
    scopes = ["u_core", "u_io", "u_mem", "u_ctrl"]
    per_scope = max(1, (args.signals - len(domains)) // len(scopes))
    for scope in scopes:
        header.append("$scope module %s $end" % scope)
        for i in range(per_scope):
            c = code(next_code)
            next_code += 1
            if rng.random() < 0.85:
                width = 1
                header.append("$var wire 1 %s s%d $end" % (c, i))
            else:
                width = rng.choice([8, 16, 32])
                header.append("$var wire %d %s v%d [%d:0] $end" % (width, c, i, width - 1))
            d = rng.randrange(len(domains))
            p = rng.choice(periods)
            key = (p, rng.randrange(p) if p else 0)
            buckets[d].setdefault(key, []).append((c, width))
        header.append("$upscope $end")
    header += ["$upscope $end", "$upscope $end", "$enddefinitions $end"]

    # Each bucket's two values as text: its signals toggle together between them.
    texts = []
    for d, by_key in enumerate(buckets):
        table = {}
        for key, sigs in by_key.items():
            low, high = [], []
            for c, width in sigs:
                if width == 1:
                    low.append("0" + c)
                    high.append("1" + c)
                else:
                    pattern = "".join(rng.choice("01") for _ in range(width))
                    flipped = "".join("1" if b == "0" else "0" for b in pattern)
                    low.append("b%s %s" % (pattern, c))
                    high.append("b%s %s" % (flipped, c))
            table[key] = ("\n".join(low) + "\n", "\n".join(high) + "\n")
        texts.append(table)

    limit = int(args.size_mb * 1e6)
    with open(args.output, "w") as out:
        out.write("\n".join(header) + "\n#0\n$dumpvars\n")
        for d in range(len(domains)):
            out.write("0%s\n" % clock_codes[d])
            for low, _ in texts[d].values():
                out.write(low)
        out.write("$end\n")
        written = out.tell()
        events = [(period // 2, d, 1) for d, (_, period) in enumerate(domains)]
        heapq.heapify(events)
        edges = [0] * len(domains)
        state = [dict.fromkeys(t, 0) for t in texts]
        last = -1
        chunk = []
        while written < limit:
            t, d, level = heapq.heappop(events)
            if t != last:
                chunk.append("#%d\n" % t)
                last = t
            chunk.append("%d%s\n" % (level, clock_codes[d]))
            if level == 1:
                edges[d] += 1
                for key, pair in texts[d].items():
                    p, phase = key
                    if p and edges[d] % p == phase:
                        state[d][key] ^= 1
                        chunk.append(pair[state[d][key]])
            heapq.heappush(events, (t + domains[d][1] // 2, d, 1 - level))
            if len(chunk) > 4096:
                text = "".join(chunk)
                out.write(text)
                written += len(text)
                chunk = []
        out.write("".join(chunk) + "#%d\n" % (last + 1))


if __name__ == "__main__":
    main()
