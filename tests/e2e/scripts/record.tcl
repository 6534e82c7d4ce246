# Recorded commands with words that need quoting, an import, and a failure that records nothing.
e2e_set_widget -name {left [odd] $widget} -width 0.126 -count 10 -enabled false
import_e2e -file "traces/run 1.dat"
catch {e2e_set_widget -name locked}
e2e_set_widget -name "second\nline" -enabled TRUE
puts [e2e_get_widget]
puts [get_recorded_commands]
