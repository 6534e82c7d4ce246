// Laying out and writing the reference engine's reports.
#include "refreportwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/sys.h"

namespace refengine {

namespace {

void WriteCsv(std::ostringstream& out, const Table& table) {
  auto line = [&out](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << CsvField(cells[i]);
    out << "\r\n";
  };
  line({table.title});
  line(table.header);
  for (const auto& row : table.rows) line(row);
  out << "\r\n";
}

// The first column is a name and reads from the left; the figures line up on the right.
void WriteText(std::ostringstream& out, const Table& table) {
  std::vector<std::size_t> widths(table.header.size(), 0);
  auto widen = [&widths](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
  };
  widen(table.header);
  for (const auto& row : table.rows) widen(row);
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < cells.size() ? cells[i] : std::string();
      const std::string pad(widths[i] - cell.size(), ' ');
      if (i > 0) text += "  ";
      text += i == 0 ? cell + pad : pad + cell;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  };
  out << table.title << "\n" << std::string(table.title.size(), '=') << "\n";
  line(table.header);
  std::size_t total = 0;
  for (std::size_t w : widths) total += w;
  out << std::string(total + 2 * (widths.empty() ? 0 : widths.size() - 1), '-') << "\n";
  for (const auto& row : table.rows) line(row);
  out << "\n";
}

}  // namespace

std::string Number(double value, int decimals) {
  if (!std::isfinite(value)) return "N/A";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // No "-0.0000" for a figure that rounds to nothing.
  if (std::strtod(text, nullptr) == 0 && text[0] == '-') return text + 1;
  return text;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Render(const std::string& heading, const std::vector<Table>& tables, bool csv) {
  std::ostringstream out;
  if (!csv) out << heading << "\n\n";
  for (const Table& table : tables) csv ? WriteCsv(out, table) : WriteText(out, table);
  return out.str();
}


HRESULT WriteReportText(const std::string& path, const std::string& text, bool append) {
  if (path.empty()) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? S_OK : E_FAIL;
  }
  // The report joins what the file holds in a copy that replaces it whole, so that a failed
  // write leaves the file as it was and never half a report.
  std::string before;
  if (FILE* in = append ? std::fopen(path.c_str(), "rb") : nullptr) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) before.append(buffer, n);
    const bool failed = std::ferror(in) != 0;  // a directory opens, and cannot be read
    std::fclose(in);
    if (failed) {
      SysDebugPrintf("reference engine: cannot read the report output \"%s\"\n", path.c_str());
      return E_FAIL;
    }
  }
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    SysDebugPrintf("reference engine: cannot write the report beside \"%s\"\n", path.c_str());
    return E_FAIL;
  }
  const std::string all = before + text;
  bool ok = true;
  for (std::size_t done = 0; ok && done < all.size();) {
    const ssize_t n = ::write(fd, all.data() + done, all.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    SysDebugPrintf("reference engine: cannot write the report to \"%s\"\n", path.c_str());
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace refengine
