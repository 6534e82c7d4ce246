# A first session with voltaris. Run it with
#     voltaris examples/quickstart.tcl
# or type the same lines at the "voltaris>" prompt of a bare "voltaris".
#
# Every power command is a Tcl command under its configured name. "help" lists them all,
# "help NAME" shows one command's options, their values and their defaults.
help
help set_power_preferences

# Give and show values in watts and kilohertz from now on, and analyse the standby mode.
set_power_preferences -powerunit W -frequnit kHz
set_mode -mode Standby

# A mistake is refused with a message, and leaves everything as it was; catch lets a script
# go on after it.
if {[catch {set_mode -mode Sleeping} message]} {
  puts "refused: $message"
}

# Clock and set domains: give the main clock 200 MHz and its registers a 30 % toggle rate,
# gather two I/O pins into a slow set domain, and read the results back.
set_domain_frequency -domain_name clk_main -clock_freq {200 MHz} -data_freq 30%
create_domain -domain_name slow_io
add_pins_to_domain -domain_type set -domain_name slow_io -pin_name {u_io/gpio[0]} -pin_name {u_io/gpio[1]}
set_domain_frequency -domain_type set -domain_name slow_io -data_freq {2.5 kHz}
puts "clk_main clock (kHz): [get_domain_frequency -domain_name clk_main -type clock_freq]"
puts "slow_io data (kHz): [get_domain_frequency -domain_type set -domain_name slow_io]"

# Pins: annotate a frequency of their own, and enable rates for the I/O pins.
annotate_pin_frequency -pin_name {u_core/state[0]} -pin_freq {12 MHz}
puts "u_core/state\[0\] (kHz): [get_pin_frequency -pin_name {u_core/state[0]}]"
set_pin_enable_rate -pin_name u_io/tx -pin_name u_io/rx -pin_enable_rate 75
set_default_io_enable_rate -pin_enable_rate 50

# Operating conditions and the thermal model: the worst case, 40 C around the device (for the
# design as a whole, not the device's default range), a fan; the engine computes the junction.
set_operating_condition -opcond worst
set_temperature_opcond_use -use design
set_ambient_temperature -temp 40
set_cooling_style -style 1.0_mps
puts [format "ambient %.1f C, junction %.1f C" [get_temperature -what ambient] [get_temperature -what opcond]]

# A custom mode for a burst of traffic, and a scenario: a day spent mostly in standby.
# Domain frequencies belong to the mode being analysed, so the burst's faster I/O is set in it.
create_mode -name Burst -base_mode Active -description "I/O at full rate"
set_mode -mode Burst
set_domain_frequency -domain_name clk_io -clock_freq {100 MHz} -data_freq 50%
create_scenario -name Day -description "a day of use" -mode Active:20 -mode Burst:5 -mode Standby:75
puts "modes: [get_modes]"
puts "scenarios: [get_scenarios -details]"

# Simulated activity: examples/sample_sim.v models the sample design, so its signals carry the
# design's pin names. When Icarus Verilog is installed the example simulates it here and imports
# the VCD into the Active mode; the simulated toggles then replace the domain estimates.
set here [file dirname [file normalize [info script]]]
set vcd ""
if {[auto_execok iverilog] ne "" && [auto_execok vvp] ne ""} {
  set tmp [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}]
  set work [file join $tmp voltaris-quickstart-[pid]]
  file mkdir $work
  set vcd [file join $work sample.vcd]
  exec iverilog -o [file join $work sample.vvp] "-DVCD_FILE=\"$vcd\"" [file join $here sample_sim.v]
  exec vvp -n [file join $work sample.vvp]
  set_mode -mode Active
  puts [format "u_core/acc_reg\[0\] before the import: %.1f kHz" [get_pin_frequency -pin_name {u_core/acc_reg[0]}]]
  import_vcd -file $vcd -opmode Active
  puts [format "u_core/acc_reg\[0\] after the import: %.1f kHz" [get_pin_frequency -pin_name {u_core/acc_reg[0]}]]
} else {
  puts "iverilog is not installed: the example goes on without simulated activity"
}

# The reports: the analysed mode, the day's scenario, and the peaks of the simulation.
set_mode -mode Active
report_power -battery_life -clock_breakdown
report_power_sequencer -scenario Day
if {$vcd ne ""} {
  report_power_peak_analyzer -vcd_file $vcd -opmode Active -use_only_local_extrema
  set_report_output [file join $work peaks.svg]
  report_power_peak_analyzer -vcd_file $vcd -opmode Active -style SVG
  set_report_output
  puts "the power over time, as a chart: [file join $work peaks.svg]"
}

# commit_power_settings stores all of this in the design ("voltaris --design chip.vdb"), and
# restore_power_settings brings it back in a later session.
commit_power_settings

# Each successful command was recorded as a replayable line: save them with
# "voltaris --history FILE" and run FILE later to get the same settings again.
puts "recorded:"
puts [get_recorded_commands]
