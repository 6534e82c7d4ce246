#!/usr/bin/env python3
"""Writes a design file (docs/netlist.md) with a given number of pins, shaped like an FPGA design:
a few dozen clock domains of very different sizes (each with its clock pin and its registers),
I/O pads in the I/O enable set (the bidirectional ones also clocked), memory ports in the memory
enable set, and some combinational pins in no domain at all.

    bench/gen_design.py 1000000 -o big.json
    bench/gen_design.py 5000 --seed 7 > small.json

Only the standard library is used; the same arguments always give the same file.
"""

import argparse
import json
import math
import random
import sys

MODES = [
    {"name": "Active", "kind": "predefined", "state": "active"},
    {"name": "Standby", "kind": "predefined", "state": "static"},
    {"name": "Burst", "kind": "custom", "state": "active", "base": "Active",
     "description": "short phases at the highest clock rates"},
]

# Leakage grows with the design: a million pins is a device of some size (docs/power-model.md).
RAILS = [
    {"name": "VCC", "best": 1.14, "typical": 1.2, "worst": 1.26, "min": 1.0, "max": 1.5,
     "leakage": {"current_ma": 150, "at_v": 1.2, "at_c": 25, "doubling_v": 0.3, "doubling_c": 20}},
    {"name": "VCCIO", "best": 3.135, "typical": 3.3, "worst": 3.465, "min": 1.0, "max": 3.6,
     "read_only_modes": ["Standby"],
     "leakage": {"current_ma": 5, "at_v": 3.3, "at_c": 25, "doubling_v": 1.0, "doubling_c": 30}},
    {"name": "VCCAUX", "best": 2.375, "typical": 2.5, "worst": 2.625, "min": 2.0, "max": 2.75,
     "leakage": {"current_ma": 20, "at_v": 2.5, "at_c": 25, "doubling_v": 0.5, "doubling_c": 25}},
]

# Registers and logic take the default; clock pins drive a tree, pads a board trace from VCCIO.
POWER = {"pin_capacitance_pf": 0.6, "pin_rail": "VCC"}
CLOCK_MODEL = {"capacitance_pf": 40}
PAD_MODEL = {"capacitance_pf": 6, "rail": "VCCIO"}


def pin_names(count):
    """Hierarchical register, pad, memory and logic pin names, with their kind."""
    pads = max(1, count // 50)
    memories = max(2, count // 100) // 2 * 2
    logic = count // 10
    registers = max(0, count - pads - memories - logic)
    for i in range(registers):
        yield "reg", f"u_core{i // 65536}/u_blk{(i // 1024) % 64}/u_pipe{(i // 32) % 32}/q_reg[{i % 32}]"
    for i in range(pads):
        yield ("pad_bidir" if i % 4 == 0 else "pad"), f"io/pad_{i}"
    for i in range(memories // 2):
        yield "mem", f"u_mem/ram{i}/WEN"
        yield "mem", f"u_mem/ram{i}/REN"
    for i in range(count - registers - pads - memories):
        yield "logic", f"u_core{i % 8}/u_glue/n{i}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pins", type=int, help="number of pins (at least 10)")
    parser.add_argument("-o", "--output", help="file to write (default: standard output)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random choices (default 1)")
    args = parser.parse_args()
    if args.pins < 10:
        parser.error("the design needs at least 10 pins")

    rng = random.Random(args.seed)
    # Clock domains: a handful for small designs, a few dozen for large ones; sizes fall off as
    # 1/k, so one or two clocks carry most registers, as in real designs.
    clocks = max(2, min(48, int(math.log2(args.pins)) * 2))
    weights = [1.0 / (k + 1) for k in range(clocks)]
    frequencies = [rng.choice([25, 50, 62.5, 100, 125, 156.25, 200, 250, 300, 400]) * 1e6 for _ in range(clocks)]

    names = []  # each a name, or a pin object with its own power model
    clock_pins = [[f"clk_{k}"] for k in range(clocks)]
    data_pins = [[] for _ in range(clocks)]
    io_set, mem_set = [], []
    names.extend({"name": f"clk_{k}", "power_model": CLOCK_MODEL} for k in range(clocks))
    kinds = list(pin_names(args.pins - clocks))
    registers = [name for kind, name in kinds if kind == "reg"]
    for name, k in zip(registers, rng.choices(range(clocks), weights=weights, k=len(registers))):
        data_pins[k].append(name)
    for kind, name in kinds:
        names.append({"name": name, "power_model": PAD_MODEL} if kind.startswith("pad") else name)
        if kind.startswith("pad"):
            io_set.append(name)
            if kind == "pad_bidir":
                data_pins[clocks - 1].append(name)
        elif kind == "mem":
            mem_set.append(name)

    out = open(args.output, "w", encoding="utf-8") if args.output else sys.stdout
    dump = json.dumps
    write = out.write
    write('{\n  "format": "voltaris-design",\n  "version": 1,\n')
    write(f'  "name": {dump(f"generated_{args.pins}")},\n')
    write('  "modes": [\n    ' + ",\n    ".join(dump(m) for m in MODES) + "\n  ],\n")
    write('  "rails": [\n    ' + ",\n    ".join(dump(r) for r in RAILS) + "\n  ],\n")
    write(f'  "power": {dump(POWER)},\n')
    write('  "battery": {"voltage": 12, "capacity_mah": 5000},\n')

    def pin_list(pins, indent):
        if not pins:
            return "[]"
        pad = " " * indent
        return "[\n" + ",\n".join(pad + "  " + dump(p) for p in pins) + "\n" + pad + "]"

    write('  "pins": ' + pin_list(names, 2) + ",\n")
    domains = []
    for k in range(clocks):
        hz = frequencies[k]
        toggle = rng.choice([6.25, 12.5, 25])
        domains.append(
            "    {\n"
            f'      "name": "clk_{k}",\n'
            f'      "clock_pins": {pin_list(clock_pins[k], 6)},\n'
            f'      "data_pins": {pin_list(data_pins[k], 6)},\n'
            f'      "clock_hz": {hz:.0f},\n'
            f'      "data_toggle_rate": {toggle},\n'
            f'      "modes": {{"Standby": {{"clock_hz": 0, "data_hz": 0}}, "Burst": {{"clock_hz": {hz * 1.25:.0f}}}}}\n'
            "    }")
    write('  "clock_domains": [\n' + ",\n".join(domains) + "\n  ],\n")
    sets = [("IOsEnableSet", io_set, 50), ("MemoriesEnableSet", mem_set, 25)]
    write('  "set_domains": [\n' + ",\n".join(
        "    {\n"
        f'      "name": "{name}",\n'
        f'      "pins": {pin_list(pins, 6)},\n'
        f'      "enable_rate": {rate},\n'
        '      "modes": {"Standby": {"enable_rate": 0}}\n'
        "    }" for name, pins, rate in sets) + "\n  ],\n")
    write('  "scenarios": [\n    {"name": "Typical day", "steps": ['
          '{"mode": "Active", "duration": 30}, {"mode": "Burst", "duration": 5}, '
          '{"mode": "Standby", "duration": 65}]}\n  ]\n}\n')
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:  # the reader stopped early (| head): not an error of ours
        sys.stderr.close()
        sys.exit(0)
