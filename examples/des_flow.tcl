# The power of a Verilog design of your own, from its Yosys netlist and a gate-level simulation.
# examples/des_flow.sh makes both and runs this script as
#     voltaris --netlist TOP.json examples/des_flow.tcl TOP.vcd CLOCK_MHZ
# (the netlist's clock nets are its clock domains; TOP.vcd dumps the testbench's instance "dut").
lassign $argv vcd mhz

# Every clock the netlist has runs at the simulation's clock until you set them one by one.
foreach domain [get_domains -type clock] {
  set_domain_frequency -domain_name $domain -clock_freq "$mhz MHz"
  puts "clock domain $domain: [llength [get_domain_pins $domain clock]] clock pins,\
        [llength [get_domain_pins $domain data]] data pins"
}

# The simulation's activity on the netlist's nets; nets it does not cover keep their domain's rates.
import_vcd -file $vcd -opmode Active -top_level_name tb.dut
report_power
