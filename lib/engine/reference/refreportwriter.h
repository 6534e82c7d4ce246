// The tables every report of the reference engine is made of, and how they are laid out and
// written: aligned for a terminal in TEXT, one table per section in CSV (RFC 4180), the units in
// the headers so that the cells are bare numbers.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"

namespace refengine {

struct Table {
  std::string title;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// A figure with a fixed number of decimals; "N/A" for one that is not a number.
std::string Number(double value, int decimals);
// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
std::string CsvField(const std::string& text);
// The heading (TEXT only) and the tables.
std::string Render(const std::string& heading, const std::vector<Table>& tables, bool csv);

// Writes a finished report: to standard output when `path` is empty; otherwise into the file, after
// what it holds when `append` is set, through a copy renamed over it, so that a failed write leaves
// the file as it was and never half a report. E_FAIL, and nothing changed, when it cannot.
HRESULT WriteReportText(const std::string& path, const std::string& text, bool append);

}  // namespace refengine
