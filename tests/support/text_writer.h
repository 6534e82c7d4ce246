// Collects what a parameter hands to the recorder as texts (and file names), in order, each with
// the option's name; the other kinds of value are not wanted where this is used.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/acmd.h"

class TextWriter : public AcmdParamValueWriter {
 public:
  void WriteString(const std::string& name, const std::string& value) override { written.emplace_back(name, value); }
  void WriteFileName(const std::string& name, const std::string& value) override { written.emplace_back(name, value); }
  void WriteInt(const std::string&, const int&) override {}
  void WriteDouble(const std::string&, const double&) override {}
  void WriteBool(const std::string&, const bool&) override {}
  void WriteIntList(const std::string&, const std::vector<int>&) override {}
  void WriteStringList(const std::string&, const std::vector<std::string>&) override {}

  std::vector<std::pair<std::string, std::string>> written;
};
