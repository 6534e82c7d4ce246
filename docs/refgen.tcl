# Writes the command reference, one page per command, from what `help` says about each: the
# usage, the summary and every option come from the command's parameters, so the pages cannot
# say anything the commands do not do. Run by the build:
#   voltaris --no-init --quiet docs/refgen.tcl OUTDIR
# OUTDIR gets reference/NAME.md, reference/index.md and man/mann/NAME.n.

set out [lindex $argv 0]
file mkdir [file join $out reference] [file join $out man mann]

proc captured {args} {
    set file [file join $::out .help.txt]
    {*}$args > $file
    set f [open $file]
    set text [read $f]
    close $f
    file delete $file
    return $text
}

# {name summary} of every command, from the listing.
set commands {}
foreach line [split [captured help] \n] {
    if {$line eq ""} continue
    regexp {^(\S+)\s*(.*)$} $line -> name summary
    lappend commands [list $name $summary]
}

# A page: the usage line, the summary, then option, placeholder and description lines.
proc parse {text} {
    set usage ""
    set summary ""
    set options {}
    foreach line [split $text \n] {
        if {[regexp {^usage: (.*)$} $line -> usage]} continue
        if {[regexp {^  (-\S+) (.*)$} $line -> option placeholder]} {
            lappend options [list $option $placeholder ""]
        } elseif {[regexp {^      (.*)$} $line -> description]} {
            lset options end 2 $description
        } elseif {$line ne "" && $summary eq ""} {
            set summary $line
        }
    }
    return [list $usage $summary $options]
}

proc man_escape {text} {
    return [string map {\\ \\e - \\- ' \\(aq} $text]
}

set index "# Command reference\n\nGenerated from the commands' own parameters when voltaris is built.\n\n"
append index "| command | what it does |\n|---|---|\n"
foreach entry $commands {
    lassign $entry name listed
    lassign [parse [captured help $name]] usage summary options
    if {$summary eq ""} {set summary $listed}

    set md "# $name\n\n$summary\n\n```\n$usage\n```\n"
    set man ".TH [string toupper $name] n \"\" voltaris \"voltaris commands\"\n.SH NAME\n$name \\- [man_escape $summary]\n"
    append man ".SH SYNOPSIS\n.nf\n[man_escape $usage]\n.fi\n"
    if {[llength $options]} {
        append md "\n| option | value | meaning |\n|---|---|---|\n"
        append man ".SH OPTIONS\n"
        foreach option $options {
            lassign $option flag placeholder description
            set cell [string map {| \\|} $placeholder]
            append md "| `$flag` | `$cell` | [string map {| \\|} $description] |\n"
            append man ".TP\n.B [man_escape $flag] [man_escape $placeholder]\n[man_escape $description]\n"
        }
    }
    set f [open [file join $out reference $name.md] w]
    puts -nonewline $f $md
    close $f
    set f [open [file join $out man mann $name.n] w]
    puts -nonewline $f $man
    close $f
    append index "| \[`$name`\]($name.md) | [string map {| \\|} $summary] |\n"
}
set f [open [file join $out reference index.md] w]
puts -nonewline $f $index
close $f
