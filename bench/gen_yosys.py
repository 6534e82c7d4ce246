#!/usr/bin/env python3
"""Writes a flattened netlist of N cells in the shape Yosys' synth_ice40 + write_json gives.

    bench/gen_yosys.py N [-o FILE] [--seed S]

About 80% SB_LUT4, 12% SB_DFF (over a few clocks), 8% SB_CARRY; every net a LUT drives is named
(two names in three public, the rest hidden $abc$ names), register outputs as bits of buses, and
cells carry the attributes and parameters Yosys writes, so that the file's size per cell is that
of a real netlist (the DES example: about 1 KB a cell).
"""
import argparse
import json
import random
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cells", type=int)
    parser.add_argument("-o", "--output", default="-")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    n = args.cells
    clocks = ["clk", "clk_io", "u_pll.clk_fast"]
    next_bit = [2]

    def bit():
        next_bit[0] += 1
        return next_bit[0] - 1

    clock_bits = {c: bit() for c in clocks}
    inputs = [bit() for _ in range(64)]
    driven = list(inputs)
    cells = {}
    netnames = {c: {"hide_name": 0, "bits": [b], "attributes": {"src": "top.v:3.9-3.12"}} for c, b in clock_bits.items()}
    netnames["din"] = {"hide_name": 0, "bits": inputs, "attributes": {"src": "top.v:4.16-4.19"}}
    lut_dirs = {"I0": "input", "I1": "input", "I2": "input", "I3": "input", "O": "output"}
    reg_bits = []
    for i in range(n):
        kind = rng.random()
        src = {"src": "/usr/share/yosys/ice40/cells_map.v:%d.34-%d.52" % (i % 50, i % 50 + 1),
               "module_not_derived": "00000000000000000000000000000001"}
        out = bit()
        if kind < 0.12:
            clock = clocks[min(int(rng.expovariate(1.5)), len(clocks) - 1)]
            cells["u_core.regs_SB_DFF_Q_%d" % i] = {
                "hide_name": 0, "type": "SB_DFF", "parameters": {}, "attributes": src,
                "port_directions": {"C": "input", "D": "input", "Q": "output"},
                "connections": {"C": [clock_bits[clock]], "D": [rng.choice(driven)], "Q": [out]}}
            reg_bits.append(out)
        elif kind < 0.20:
            cells["$auto$alumacc.cc:485:replace_alu$%d.slice[%d].carry" % (i // 32, i % 32)] = {
                "hide_name": 1, "type": "SB_CARRY", "parameters": {}, "attributes": src,
                "port_directions": {"CI": "input", "CO": "output", "I0": "input", "I1": "input"},
                "connections": {"CI": [rng.choice(driven)], "CO": [out], "I0": [rng.choice(driven)],
                                "I1": [rng.choice(driven)]}}
            netnames["$auto$alumacc.cc:485:replace_alu$%d.C[%d]" % (i, 1)] = {
                "hide_name": 1, "bits": [out], "attributes": {"unused_bits": "0"}}
        else:
            ins = [rng.choice(driven) for _ in range(4)]
            if rng.random() < 0.3:
                ins[0] = "0"
            cells["$abc$%d$auto$blifparse.cc:515:parse_blif$%d" % (n, i)] = {
                "hide_name": 1, "type": "SB_LUT4",
                "parameters": {"LUT_INIT": "".join(rng.choice("01") for _ in range(16))},
                "attributes": src, "port_directions": lut_dirs,
                "connections": {"I0": [ins[0]], "I1": [ins[1]], "I2": [ins[2]], "I3": [ins[3]], "O": [out]}}
            if rng.random() < 0.67:
                netnames["u_core.u_alu.sum_%d" % i] = {"hide_name": 0, "bits": [out],
                                                       "attributes": {"src": "alu.v:%d.5-%d.9" % (i % 90, i % 90)}}
            else:
                netnames["$abc$%d$new_n%d_" % (n, i)] = {"hide_name": 1, "bits": [out], "attributes": {}}
        driven.append(out)
    for start in range(0, len(reg_bits), 32):
        netnames["u_core.regs_%d" % (start // 32)] = {"hide_name": 0, "bits": reg_bits[start:start + 32],
                                                      "attributes": {"src": "core.v:12.14-12.18"}}
    netlist = {"creator": "Yosys 0.23 (git sha1 7ce5011c24b)", "modules": {
        "top": {"attributes": {"top": "00000000000000000000000000000001", "src": "top.v:1.1-90.10"},
                "ports": {"clk": {"direction": "input", "bits": [clock_bits["clk"]]},
                          "din": {"direction": "input", "bits": inputs}},
                "cells": cells, "netnames": netnames}}}
    out = sys.stdout if args.output == "-" else open(args.output, "w")
    json.dump(netlist, out, indent=2)
    out.write("\n")


if __name__ == "__main__":
    main()
