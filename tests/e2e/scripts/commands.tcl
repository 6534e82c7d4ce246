# Test commands through the Tcl binding: parsed options, refused values and options, failures
# with and without a message, help built from the parameters, and the recorded history.
puts [e2e_set_widget -name alpha -width 2.5 -count 3 -enabled]
puts [e2e_get_widget]
proc try_command {label args} {
  set failed [catch {uplevel 1 $args} message]
  puts "$label: $failed / $message / $::errorCode"
}
try_command "bad value" e2e_set_widget -name beta -width wide
try_command "missing option" e2e_set_widget -width 1
try_command "above bound" e2e_set_widget -name beta -count 11
try_command "below zero" e2e_set_widget -name beta -width -1
try_command "unknown option" e2e_set_widget -name beta -colour red
try_command "refused by the command" e2e_set_widget -name locked
try_command "failed without message" e2e_set_widget -name silent
# None of the failures changed anything or reached the history.
puts [e2e_get_widget]
help e2e_set_widget
puts [get_recorded_commands]
