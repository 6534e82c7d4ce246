#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "watbase/WatbaseUtl.h"

namespace {

std::string FixedText(double value) {
  const int length = std::snprintf(nullptr, 0, "%f", value);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

double ReadBack(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

std::string WatbaseConvertDouble(double value) {
  std::string text = FixedText(value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // A locale's "," is left alone: only the C separator is known to be safe to drop.
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

double WatbaseRoundDouble(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string text = FixedText(value);
  std::size_t separator = text.find('.');
  if (separator == std::string::npos) separator = text.find(',');
  if (separator == std::string::npos) return ReadBack(text);

  const std::size_t keep = separator + static_cast<std::size_t>(decimals) + 1;
  if (keep >= text.size()) return ReadBack(text.substr(0, keep));

  text.resize(keep + 1);
  const char dropped = text.back();
  text.pop_back();
  if (decimals == 0) text.pop_back();
  const double truncated = ReadBack(text);
  if (dropped <= '5') return truncated;
  // Away from zero on both sides: adding the step to a negative value would move it the wrong
  // way (-2.36 would become -2.2).
  const double step = std::pow(10.0, -decimals);
  return text.front() == '-' ? truncated - step : truncated + step;
}
