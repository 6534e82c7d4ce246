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

# Each successful command was recorded as a replayable line: save them with
# "voltaris --history FILE" and run FILE later to get the same settings again.
puts "recorded:"
puts [history]
