#!/usr/bin/env bash
# Verilog to a power report: synthesis for iCE40 with Yosys, a gate-level simulation with Icarus
# Verilog and Yosys' cell models, and voltaris reading both. For your own design change the two
# names below (or set them in the environment) and give your testbench (see examples/des_tb.v):
#
#     DESIGN=rtl/top.v TOP=top TESTBENCH=sim/top_tb.v examples/des_flow.sh
#
# Files go to ./flow-TOP/. CYCLES (default 200) is the simulation's length in clock cycles of
# CLOCK_MHZ (default 100, the testbench's clock).
set -euo pipefail
DESIGN=${DESIGN:-/usr/share/doc/iverilog/examples/des.v}
TOP=${TOP:-des}

HERE="$(cd "$(dirname "$0")" && pwd)"
TESTBENCH=${TESTBENCH:-$HERE/des_tb.v}
CYCLES=${CYCLES:-200}
CLOCK_MHZ=${CLOCK_MHZ:-100}
VOLTARIS=${VOLTARIS:-$(command -v voltaris || echo "$HERE/../build/release/voltaris")}
CELLS="$(yosys-config --datdir 2>/dev/null || echo /usr/share/yosys)/ice40/cells_sim.v"

mkdir -p "flow-$TOP"
cd "flow-$TOP"
echo "synthesising $DESIGN (top $TOP) ..."
yosys -q -l yosys.log -p "synth_ice40 -top $TOP -flatten; write_json $TOP.json; write_verilog -norename ${TOP}_net.v" \
  "$DESIGN"
echo "simulating $CYCLES cycles at gate level ..."
iverilog -g2012 -DNO_ICE40_DEFAULT_ASSIGNMENTS -DVCD="\"$TOP.vcd\"" -DCYCLES="$CYCLES" -o "$TOP.vvp" \
  "$TESTBENCH" "${TOP}_net.v" "$CELLS"
vvp -n "$TOP.vvp" >sim.log
"$VOLTARIS" --netlist "$TOP.json" "$HERE/des_flow.tcl" "$TOP.vcd" "$CLOCK_MHZ"
