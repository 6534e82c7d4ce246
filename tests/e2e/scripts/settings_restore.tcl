# Second session on the same design. The defaults that `help` shows are the engine's current
# values, so the two listings show the settings before and after the restore.
help set_power_preferences
trace_events on
restore_power_settings
trace_events off
help set_power_preferences
puts [get_recorded_commands]
