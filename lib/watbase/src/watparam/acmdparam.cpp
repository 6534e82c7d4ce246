#include "watbase/acmdparam.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string_view>

#include "WatbaseAssert.h"
#include "host/halv.h"
#include "host/sys.h"
#include "host/utl.h"

template class AcmdTypedParamParent<double>;
template class AcmdTypedParam<double>;
template class AcmdConstraint<double>;
template class AcmdConstraintParam<double>;
template class AcmdTypedParamParent<int>;
template class AcmdTypedParam<int>;
template class AcmdConstraint<int>;
template class AcmdConstraintParam<int>;
template class AcmdTypedParamParent<bool>;
template class AcmdTypedParam<bool>;
template struct AcmdEnumMapType<bool>;
template class AcmdEnumParam<bool>;
template class AcmdTypedParamParent<std::string>;
template class AcmdTypedParam<std::string>;
template struct AcmdEnumMapType<std::string>;
template class AcmdEnumParam<std::string>;

namespace {

// Where the dialog styles are checked, as the host's own reports name it.
const char* const kStyleAssertFile = "lib/base/ifc/acmd/AcmdParam";

// What a refused list text shows of itself: enough to recognise it, not thousands of words.
std::string Abbreviated(const std::string& text) {
  constexpr std::size_t kShown = 60;
  if (text.size() <= kShown + 20) return text;
  return text.substr(0, kShown) + "...";
}

bool AllDigitsFrom(const std::string& format, std::size_t& i, std::size_t maxDigits) {
  std::size_t digits = 0;
  while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])) != 0) {
    ++i;
    ++digits;
  }
  return digits <= maxDigits;
}

// Exactly one conversion that takes a double, so that printing can never read a wrong argument.
bool IsSingleDecimalFormat(const std::string& format) {
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    if (!AllDigitsFrom(format, i, 3)) return false;
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (!AllDigitsFrom(format, i, 3)) return false;
    }
    if (i >= format.size() || std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos) return false;
    ++conversions;
  }
  return conversions == 1;
}

bool FitsInInt(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  return errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

}  // namespace

// --- shared pieces

wat_typed_param_arg::~wat_typed_param_arg() = default;

namespace acmd_detail {

std::string Join(const std::vector<std::string>& items, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

static std::string JoinAsSentence(const std::vector<std::string>& items, const std::string& last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += (i + 1 == items.size()) ? last : ", ";
    text += items[i];
  }
  return text;
}

std::string JoinAsAlternatives(const std::vector<std::string>& items) { return JoinAsSentence(items, " or "); }

std::string JoinAsConjunction(const std::vector<std::string>& items) { return JoinAsSentence(items, " and "); }

std::string LowerText(const std::string& text) {
  const std::locale locale;
  std::string lowered = text;
  for (char& c : lowered) c = std::tolower(c, locale);
  return lowered;
}

std::string ShortestDecimal(double value) {
  char buffer[64];
  std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (written.ec != std::errc()) return std::to_string(value);
  return std::string(buffer, written.ptr);
}

std::string WithoutArticle(const std::string& typeWord) {
  if (typeWord.rfind("an ", 0) == 0) return typeWord.substr(3);
  if (typeWord.rfind("a ", 0) == 0) return typeWord.substr(2);
  return typeWord;
}

void ReportRefusedListText(const std::string& name, const std::string& text, int count,
                           const std::string& description) {
  const std::string expected = count > kMaxListItems
                                   ? "at most " + std::to_string(kMaxListItems) + " blank-separated items"
                                   : "a list with balanced braces and quotes";
  AcmdDisplayArgInvalidErrorMessage(name, Abbreviated(text), expected, description, nullptr);
}

std::string QuoteAsList(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += HalvQuoteTclWord(items[i]);
  }
  return text;
}

}  // namespace acmd_detail

// --- decimals

AcmdDoubleParam::AcmdDoubleParam(const std::string& name, AcmdBase* owner, AcmdValueType type, bool required,
                                 const std::string& description, double defaultValue)
    : AcmdTypedParam<double>(name, owner, type, required, defaultValue, false, description) {
  m_singleValueCallback = &AcmdParamValueWriter::WriteDouble;
}

AcmdDoubleParam::~AcmdDoubleParam() = default;

void AcmdDoubleParam::Accept(AcmdTypedParamVisitor& visitor) { visitor.VisitDouble(*this); }

std::string AcmdDoubleParam::GetExpectedValueText() const { return "a decimal"; }

std::string AcmdDoubleParam::GetDumpValueStr() const { return "decimal value"; }

bool AcmdDoubleParam::GetObjectFromString(const char* text, double& out, bool report, void* context) {
  if (text == nullptr) return false;
  double value = 0.0;
  if (!UtlConvertToDouble(text, value)) {
    if (report) AcmdDisplayArgInvalidErrorMessage(GetName(), text, "decimal value", GetDescription(true), context);
    return false;
  }
  // "-0" is plain 0: neither the history nor a message should read "-0" or "-0.00".
  out = value == 0.0 ? 0.0 : value;
  return true;
}

namespace {

// The precision of a "%.Nf" format, the one every option uses; -1 for any other format.
int FixedPrecision(const std::string& format) {
  if (format.size() < 4 || format.size() > 5 || format.compare(0, 2, "%.") != 0 || format.back() != 'f') return -1;
  int precision = 0;
  for (std::size_t i = 2; i + 1 < format.size(); ++i) {
    if (format[i] < '0' || format[i] > '9') return -1;
    precision = precision * 10 + (format[i] - '0');
  }
  return precision;
}

}  // namespace

std::string AcmdDoubleParam::GetStringFromObject(const double& value) const {
  // Every conversion prints its canonical text. For "%.Nf", to_chars gives printf's digits (the
  // C locale's) at a fraction of its cost.
  char buffer[128];
  if (const int precision = FixedPrecision(m_format); precision >= 0 && std::isfinite(value)) {
    // A whole number (most values typed: 10 MHz, 75 %) has only zeros after the point, and its
    // digits are those of the integer: no rounding to work out. Minus zero keeps its sign.
    if (precision <= 64 && std::fabs(value) < 1e15 && value == std::trunc(value) && !(value == 0.0 && std::signbit(value))) {
      const std::to_chars_result whole =
          std::to_chars(buffer, buffer + 32, static_cast<long long>(value));
      char* end = whole.ptr;
      if (precision > 0) {
        *end++ = '.';
        std::memset(end, '0', static_cast<std::size_t>(precision));
        end += precision;
      }
      return std::string(buffer, end);
    }
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (written.ec == std::errc()) return std::string(buffer, written.ptr);
  }
  const int length = std::snprintf(buffer, sizeof buffer, m_format.c_str(), value);
  if (length < 0) return acmd_detail::ShortestDecimal(value);
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), m_format.c_str(), value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void AcmdDoubleParam::SetFormat(const std::string& format) {
  if (!IsSingleDecimalFormat(format)) {
    WATBASE_ASSERT(false);
    return;
  }
  m_format = format;
}

AcmdConstraintDoubleParam::AcmdConstraintDoubleParam(const std::string& name, AcmdBase* owner, AcmdValueType type,
                                                     bool required, const std::string& description,
                                                     double defaultValue)
    : AcmdDoubleParam(name, owner, type, required, description, defaultValue) {}

AcmdConstraintDoubleParam::~AcmdConstraintDoubleParam() = default;

bool AcmdConstraintDoubleParam::isSetAndValid() {
  if (!AcmdDoubleParam::isSetAndValid()) return false;
  bool valid = true;
  for (double value : m_values) {
    if (MeetsConstraints(value)) continue;
    const std::string text = acmd_detail::ShortestDecimal(value);
    AcmdSetCurrentArgText(text.c_str());
    if (!CheckBounds(value, true, nullptr)) valid = false;
    AcmdSetCurrentArgText(nullptr);
  }
  return valid;
}

bool AcmdConstraintDoubleParam::GetObjectFromString(const char* text, double& out, bool report, void* context) {
  double value = 0.0;
  if (!AcmdDoubleParam::GetObjectFromString(text, value, report, context)) return false;
  if (!CheckBounds(value, report, context)) return false;
  out = value;
  return true;
}

bool AcmdConstraintDoubleParam::CheckBounds(double value, bool report, void* context) const {
  return CheckConstraints(value, report, GetName(), "a decimal", GetDescription(false), GetUnit(), context);
}

AcmdPositiveDoubleParam::AcmdPositiveDoubleParam(const std::string& name, AcmdBase* owner, AcmdValueType type,
                                                 bool required, const std::string& description)
    : AcmdConstraintDoubleParam(name, owner, type, required, description, 0.0) {
  AddConstraint(AcmdConstraint<double>(0.0, true, true));
}

AcmdPositiveDoubleParam::~AcmdPositiveDoubleParam() = default;

std::string AcmdPositiveDoubleParam::GetExpectedValueText() const { return GetConstraintText("a decimal"); }

// --- integers

AcmdIntParam::AcmdIntParam(const std::string& name, AcmdBase* owner, AcmdValueType type, bool required,
                           const std::string& description, int defaultValue)
    : AcmdTypedParam<int>(name, owner, type, required, defaultValue, false, description) {}

AcmdIntParam::~AcmdIntParam() = default;

std::string AcmdIntParam::GetExpectedValueText() const { return "an integer"; }

std::string AcmdIntParam::GetDumpValueStr() const { return "integer value"; }

bool AcmdIntParam::GetObjectFromString(const char* text, int& out, bool report, void* context) {
  if (text == nullptr) return false;
  if (!UtlIsLong(text) || !FitsInInt(text)) {
    if (report) AcmdDisplayArgInvalidErrorMessage(GetName(), text, "integer value", GetDescription(true), context);
    return false;
  }
  out = CorvaneAToI(text);
  return true;
}

std::string AcmdIntParam::GetStringFromObject(const int& value) const { return std::to_string(value); }

AcmdConstraintIntParam::AcmdConstraintIntParam(const std::string& name, AcmdBase* owner, AcmdValueType type,
                                               bool required, const std::string& description, int defaultValue)
    : AcmdIntParam(name, owner, type, required, description, defaultValue) {
  m_singleValueCallback = &AcmdParamValueWriter::WriteInt;
  m_listValueCallback = &AcmdParamValueWriter::WriteIntList;
}

AcmdConstraintIntParam::~AcmdConstraintIntParam() = default;

void AcmdConstraintIntParam::Accept(AcmdTypedParamVisitor& visitor) { visitor.VisitInt(*this); }

std::string AcmdConstraintIntParam::GetExpectedValueText() const { return GetConstraintText("an integer"); }

bool AcmdConstraintIntParam::isSetAndValid() {
  if (!AcmdIntParam::isSetAndValid()) return false;
  bool valid = true;
  for (int value : m_values) {
    if (MeetsConstraints(value)) continue;
    const std::string text = std::to_string(value);
    AcmdSetCurrentArgText(text.c_str());
    if (!CheckBounds(value, true, nullptr)) valid = false;
    AcmdSetCurrentArgText(nullptr);
  }
  return valid;
}

bool AcmdConstraintIntParam::GetObjectFromString(const char* text, int& out, bool report, void* context) {
  int value = 0;
  if (!AcmdIntParam::GetObjectFromString(text, value, report, context)) return false;
  if (!CheckBounds(value, report, context)) return false;
  out = value;
  return true;
}

bool AcmdConstraintIntParam::CheckBounds(int value, bool report, void* context) const {
  return CheckConstraints(value, report, GetName(), "an integer", GetDescription(false), GetUnit(), context);
}

AcmdPositiveIntParam::AcmdPositiveIntParam(const std::string& name, AcmdBase* owner, AcmdValueType type,
                                           bool required, const std::string& description)
    : AcmdConstraintIntParam(name, owner, type, required, description, 0) {
  AddConstraint(AcmdConstraint<int>(0, true, true));
}

AcmdPositiveIntParam::~AcmdPositiveIntParam() = default;

// --- texts and file names

AcmdStringParam::AcmdStringParam(const std::string& name, AcmdBase* owner, AcmdValueType type, bool required,
                                 const std::string& description, const std::string& defaultValue,
                                 bool defaultMeansUnset)
    : AcmdTypedParam<std::string>(name, owner, type, required, defaultValue, defaultMeansUnset, description) {
  m_singleValueCallback = &AcmdParamValueWriter::WriteString;
  m_listValueCallback = &AcmdParamValueWriter::WriteStringList;
}

AcmdStringParam::~AcmdStringParam() = default;

void AcmdStringParam::Accept(AcmdTypedParamVisitor& visitor) { visitor.VisitString(*this); }

std::string AcmdStringParam::GetExpectedValueText() const { return "a string"; }

bool AcmdStringParam::GetObjectFromString(const char* text, std::string& out, bool, void*) {
  if (text == nullptr) return false;
  out = text;
  return true;
}

std::string AcmdStringParam::GetStringFromObject(const std::string& value) const { return value; }

AcmdFileNameParam::AcmdFileNameParam(const std::string& name, AcmdBase* owner, AcmdValueType type, bool required,
                                     const std::string& description, const std::string& defaultValue,
                                     bool defaultMeansUnset)
    : AcmdStringParam(name, owner, type, required, description, defaultValue, defaultMeansUnset) {
  m_valueType.separateArgs = true;
  m_singleValueCallback = &AcmdParamValueWriter::WriteFileName;
}

AcmdFileNameParam::~AcmdFileNameParam() = default;

void AcmdFileNameParam::Accept(AcmdTypedParamVisitor& visitor) { visitor.VisitFileName(*this); }

std::string AcmdFileNameParam::GetExpectedValueText() const {
  return m_newFileAllowed ? "a file path" : "the path of an existing file";
}

bool AcmdFileNameParam::isSetAndValid() {
  if (!AcmdStringParam::isSetAndValid()) return false;
  if (m_newFileAllowed) return true;
  bool valid = true;
  for (const std::string& path : m_values) {
    if (UtlDoesFileExist(path.c_str(), 0)) continue;
    AcmdDisplayArgInvalidErrorMessage(GetName(), path, "the path of an existing file", GetDescription(true), nullptr);
    valid = false;
  }
  return valid;
}

bool AcmdFileNameParam::GetObjectFromString(const char* text, std::string& out, bool report, void* context) {
  return AcmdStringParam::GetObjectFromString(text, out, report, context);
}

void AcmdFileNameParam::GetAllExtensions(std::vector<std::string>& extensions) const {
  for (const Filter& filter : m_filters) {
    for (const std::string& extension : filter.extensions) {
      bool known = false;
      for (const std::string& seen : extensions) known = known || seen == extension;
      if (!known) extensions.push_back(extension);
    }
  }
}

std::string AcmdFileNameParam::GetFilterString() const {
  std::string text;
  for (const Filter& filter : m_filters) {
    std::vector<std::string> patterns;
    for (const std::string& extension : filter.extensions) patterns.push_back("*." + extension);
    const std::string joined = acmd_detail::Join(patterns, "; ");
    text += filter.description + " (" + joined + ")|" + joined + "|";
  }
  if (m_offerAllFiles || m_filters.empty()) text += "All Files (*.*)|*.*|";
  return text + "|";
}

bool AcmdFileNameParam::IsNewFileAllowed() const { return m_newFileAllowed; }

void AcmdFileNameParam::SetNewFileAllowed(bool allowed) { m_newFileAllowed = allowed; }

void AcmdFileNameParam::SetFileOption(bool option) { m_fileOption = option; }

// --- choices and booleans

AcmdEnumParamBase::~AcmdEnumParamBase() = default;

int AcmdEnumParamBase::GetStyle() const { return m_style; }

void AcmdEnumParamBase::SetStyle(int style) {
  if (style < 3 || style > 5) CrvDoAssertion(kStyleAssertFile, 2311);
  m_style = style;
}

AcmdBoolParam::AcmdBoolParam(const std::string& name, AcmdBase* owner, AcmdValueType type, bool required,
                             const std::string& description, bool defaultValue, bool defaultMeansUnset)
    : AcmdEnumParam<bool>(name, owner, type, required, description, defaultValue, defaultMeansUnset) {
  AddKeywordChoices();
  m_style = 0;
  m_singleValueCallback = &AcmdParamValueWriter::WriteBool;
  SetValueOptional("true");
}

AcmdBoolParam::~AcmdBoolParam() = default;

void AcmdBoolParam::Accept(AcmdTypedParamVisitor& visitor) { visitor.VisitBool(*this); }

std::string AcmdBoolParam::GetExpectedValueText() const { return "a boolean"; }

void AcmdBoolParam::SetStyle(int style) {
  // The first choice of a value names it, so the labelled pair decides what dialogs show.
  auto rebuild = [this](const char* falseName, const char* falseLabel, const char* trueName, const char* trueLabel) {
    m_choices.clear();
    AddChoice(false, falseName, falseLabel);
    AddChoice(true, trueName, trueLabel);
    AddKeywordChoices();
  };
  switch (style) {
    case 0:
      rebuild("false", "0", "true", "1");
      break;
    case 1:
      rebuild("false", "false", "true", "true");
      break;
    case 2:
      rebuild("0", "0", "1", "1");
      break;
    case 3:
      break;
    default:
      CrvDoAssertion(kStyleAssertFile, 2389);
      break;
  }
  m_style = style;
}

void AcmdBoolParam::AddKeywordChoices() {
  AddChoice(true, "TRUE");
  AddChoice(true, "1");
  AddChoice(true, "true");
  AddChoice(false, "FALSE");
  AddChoice(false, "0");
  AddChoice(false, "false");
}
