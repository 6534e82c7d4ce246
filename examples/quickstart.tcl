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

# commit_power_settings stores all of this in the design ("voltaris --design chip.vdb"), and
# restore_power_settings brings it back in a later session.
commit_power_settings

# Each successful command was recorded as a replayable line: save them with
# "voltaris --history FILE" and run FILE later to get the same settings again.
puts "recorded:"
puts [get_recorded_commands]
