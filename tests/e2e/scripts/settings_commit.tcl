# First session: change the analysis settings and commit them into the design.
set_power_preferences -powerunit W -toggle true
set_mode -mode Standby
commit_power_settings
# A second commit replaces the blocks the first one wrote.
commit_power_settings
puts [get_recorded_commands]
