# A custom mode with activity of its own, a scenario over it, and the mode's removal.
create_mode -name Turbo -base_mode Active -description "overclocked"
create_mode -name Nap -base_mode Standby -description "light sleep"
set_mode -mode Turbo
set_domain_frequency -domain_name clk_main -data_freq 40
create_scenario -name Day -mode Turbo:60 -mode {Standby:40 %}
set_scenario -scenario Day
puts "profile: [get_current_profile]"
edit_scenario -name Day -new_name Workday -mode Turbo:70.5 -mode Nap:29.5
puts "profile: [get_current_profile] in case [get_operating_condition]"
if {[catch {create_scenario -name Bad -mode Turbo:50 -mode Standby:49.99} message]} {
  puts "refused: $message"
}
if {[catch {remove_mode -name Standby} message]} {
  puts "refused: $message"
}
edit_mode -name Turbo -new_name Boost -description "renamed"
puts "profile: [get_current_profile]"
remove_mode -name Boost
puts "profile: [get_current_profile]"
commit_power_settings
