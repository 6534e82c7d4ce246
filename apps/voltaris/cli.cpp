#include "cli.h"

namespace {

// Options are taken until the first word that is not one: that word is the script and every
// word after it belongs to the script, even when it starts with dashes.
bool TakeValue(const std::string& option, int argc, char** argv, int& i, const char* inlineValue, std::string& value,
               std::string& error) {
  if (inlineValue != nullptr) {
    value = inlineValue;
  } else if (i + 1 < argc) {
    value = argv[++i];
  } else {
    error = "option " + option + " needs a value";
    return false;
  }
  if (value.empty()) {
    error = "option " + option + " needs a non-empty value";
    return false;
  }
  return true;
}

}  // namespace

bool VoltarisParseCommandLine(int argc, char** argv, VoltarisOptions& options, std::string& error) {
  options = VoltarisOptions();
  int i = 1;
  for (; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.size() < 2 || word[0] != '-') break;  // the script ("-" is standard input)

    std::string name = word;
    const char* inlineValue = nullptr;
    if (std::size_t eq = word.find('='); eq != std::string::npos && word.compare(0, 2, "--") == 0) {
      name = word.substr(0, eq);
      inlineValue = argv[i] + eq + 1;
    }
    auto flag = [&](bool& target) {
      if (inlineValue != nullptr) {
        error = "option " + name + " takes no value";
        return false;
      }
      target = true;
      return true;
    };

    if (name == "--config") {
      if (!TakeValue(name, argc, argv, i, inlineValue, options.configFile, error)) return false;
    } else if (name == "--design") {
      if (!TakeValue(name, argc, argv, i, inlineValue, options.designFile, error)) return false;
    } else if (name == "--netlist") {
      if (!TakeValue(name, argc, argv, i, inlineValue, options.netlistFile, error)) return false;
    } else if (name == "--history") {
      if (!TakeValue(name, argc, argv, i, inlineValue, options.historyFile, error)) return false;
    } else if (name == "--answer") {
      std::string pair;
      if (!TakeValue(name, argc, argv, i, inlineValue, pair, error)) return false;
      std::size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) {
        error = "option --answer expects ID=ANSWER, got \"" + pair + "\"";
        return false;
      }
      options.answers.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (name == "--debug") {
      if (!flag(options.debug)) return false;
    } else if (name == "--trace-events") {
      if (!flag(options.traceEvents)) return false;
    } else if (name == "--version") {
      if (!flag(options.version)) return false;
    } else if (name == "--help" || name == "-h") {
      if (!flag(options.help)) return false;
    } else {
      error = "unknown option " + name;
      return false;
    }
  }
  if (i < argc) {
    options.hasScript = true;
    options.script = argv[i++];
    for (; i < argc; ++i) options.scriptArgs.emplace_back(argv[i]);
  }
  return true;
}

std::string VoltarisUsage() {
  return "usage: voltaris [--config FILE] [--design FILE.vdb] [--netlist FILE.json] [--answer ID=ANSWER]...\n"
         "                [--history FILE] [--debug] [--trace-events] [--version] [--help] [SCRIPT [ARG...]]\n";
}

std::string VoltarisHelpText() {
  return VoltarisUsage() +
         "\n"
         "Runs SCRIPT (its ARGs are in the Tcl variable argv), or reads commands from the terminal,\n"
         "or a script from standard input. Every power command is a Tcl command; \"help\" lists them.\n"
         "\n"
         "  --config FILE        configuration (script names, feature switches) instead of the default\n"
         "  --design FILE.vdb    design database to open or create (default: an in-memory design)\n"
         "  --netlist FILE.json  the design to analyse (docs/netlist.md) instead of the sample design\n"
         "  --answer ID=ANSWER   answer the question ID with yes, no, cancel or ok (repeatable)\n"
         "  --history FILE       also append every recorded command to FILE\n"
         "  --debug              print debug diagnostics and assertion reports\n"
         "  --trace-events       print every change event the views would receive\n"
         "  --version            print the version and exit\n"
         "  --help               print this text and exit\n"
         "\n"
         "Exit status: 0 when the script ran to its end, 1 when a Tcl error ended it, 2 for bad usage.\n";
}
