/*
 * Holds the message catalogue of the commands and shows its entries, either as plain output or as
 * a dialog that returns an answer. Each WatcmdShow function names an ID and a kind, which are
 * turned into a catalogue row while compiling, and passes its strings in the order of the
 * placeholders. Output and Query then build the argument set and call the host. The catalogue is
 * checked as a whole at compile time and registered with the host when the library is loaded.
 * Lookups with an ID known only at run time go through WatcmdFindMessage.
 */
#include "watcmd/WatcmdMessages.h"

#include <array>
#include <cstddef>

#include "watbase/watbase.h"

namespace {

// The one place where IDs, numbers and texts live; the functions below pick their record by ID
// at compile time, so a misspelt ID or a wrong argument count does not build.
constexpr WatcmdMessageDef kCatalogue[] = {
    {"MISSING", 202, MdbSevError, MdbStyleOutput, "Parameter '%s' is required when %s is set to %s.", 3, 0},
    {"MODE_READONLY", 207, MdbSevError, MdbStyleOutput, "%s operating conditions cannot be changed for %s mode.", 2, 0},
    {"CASE_READONLY", 208, MdbSevError, MdbStyleOutput, "%s operating condition cannot be changed for this design.", 1,
     0},
    {"NO_SEQUENCE", 209, MdbSevError, MdbStyleOutput,
     "Please the scenario you want to generate the report for using -%s.", 1, 0},
    {"NO_SCENARIO", 210, MdbSevError, MdbStyleOutput,
     "There are no scenarios in this design, create a scenario in Voltaris, and then generate the scenario report.", 0,
     0},
    {"ENTER_A_PERCENTAGE", 213, MdbSevError, MdbStyleOutput,
     "%s: Invalid sequence duration. Please specify a decimal value in the range [0, 100].", 1, 0},
    {"MEMORY_OVERFLOW", 218, MdbSevError, MdbStyleOutput, "Memory overflow. Unable to generate report.", 0, 0},
    {"TCL_ERROR_ANNOTATE", 221, MdbSevError, MdbStyleOutput, "Failed to set \"%s\" pin frequency to %s.", 2, 0},
    {"TCL_ERROR_UNANNOTATE", 222, MdbSevError, MdbStyleOutput, "Failed to remove \"%s\" pin frequency.", 1, 0},
    {"TCL_ERROR_ADDTODOMAIN", 223, MdbSevError, MdbStyleOutput, "Failed to add pin \"%s\" to %s.", 2, 0},
    {"TCL_ERROR_REMOVEFROMDOMAIN", 224, MdbSevError, MdbStyleOutput, "Failed to remove pin \"%s\" from domain %s.", 2,
     0},
    {"DOMAINS_DELETE_FAILED", 225, MdbSevError, MdbStyleOutput, "Could not delete domain \"%s\".", 1, 0},
    {"INVALID_ARG_REPLACED", 232, MdbSevWarning, MdbStyleOutput,
     "Obsolete argument value : %s '%s' (replaced by '%s').", 3, 0},
    {"IGNORED", 233, MdbSevWarning, MdbStyleOutput, "Parameter '%s' is ingnored when %s is set to %s.", 3, 0},
    {"IGNORING_SEQUENCE", 235, MdbSevWarning, MdbStyleOutput,
     "Parameters -%s and -%s are incompatible. Ignoring -%s parameters and generating report for scenario '%s'.", 4, 0},
    {"CHANGED_MODE_TO_GENERATE_REPORT", 236, MdbSevWarning, MdbStyleOutput, "Generating report for \"%s\" mode.", 1,
     0},
    {"SCRIPT_DELETE_INVALIDATED_SEQUENCE", 237, MdbSevWarning, MdbStyleOutput,
     "%s invalidated sequence of \"%s\". Operating mode changed to \"%s\".", 3, 0},
    {"PARAM_MISSING", 3, MdbSevError, MdbStyleOutput, "Parameter %s is missing or has invalid value.", 1, 0},
    {"INVALID_ARG_ENUM", 4, MdbSevWarning, MdbStyleOutput,
     "Invalid argument value : %s \"%s\". Using current Voltaris value \"%s\" instead.", 3, 0},
    {"CANNOT_STAY_IN_SCENARIO_MODE", 401, MdbSevWarning, MdbStyleOutput,
     "Changed current mode to \"%s\" because current sequence is invalid (the total duration is not equal to 100%%).",
     1, 0},

    {"REMOVE_FILE", 200, MdbSevQuestion, MdbStyleYesNo,
     "All settings imported from this file will be lost. Are you sure you want to remove the files?", 0, MdbNO},
    {"VCD_IMPORT_FAIL", 203, MdbSevError, MdbStyleOk, "Failed to import the file.\n\n%s", 1, MdbOK},
    {"REPORT_FAIL", 204, MdbSevError, MdbStyleOk, "Failed to generate %s.\n\n%s", 2, MdbOK},
    {"REMOVE_FROM_MODE_FAIL", 205, MdbSevError, MdbStyleOk, "Failed to remove '%s' from '%s'.", 2, MdbOK},
    {"REMOVE_FAIL", 206, MdbSevError, MdbStyleOk, "Failed to remove '%s', this file is not used.", 1, MdbOK},
    {"BEST_TYPICAL_WORST_ORDER", 211, MdbSevError, MdbStyleOk,
     "Invalid %s sequence%s.\nThe value for best cannot exceed typical and typical cannot exceed worst. \n\nAs a "
     "mathematical expression, Best <= Typical <= Worst.\n\nThe entered data:\n   Best: %s\n   Typical: %s\n   Worst: "
     "%s\nviolates these requirements.",
     5, MdbOK},
    {"CANNOT_DELETE_PREDEFINED_MODE", 212, MdbSevError, MdbStyleOk,
     "The mode named \"%s\" is predefined and cannot be deleted.", 1, MdbOK},
    {"ENTER_A_PERCENTAGE", 214, MdbSevError, MdbStyleOk,
     "%s: Invalid sequence duration. Please specify a decimal value in the range [0, 100].", 1, MdbOK},
    {"SEQ_TOTAL_MUST_BE_100", 215, MdbSevError, MdbStyleOk, "The sum of the duration must be 100%%.\n Current sum: %s.",
     1, MdbOK},
    {"NO_VALID_TIMESPAN", 216, MdbSevError, MdbStyleOk, "End time has to be greater than start time.", 0, MdbOK},
    {"MEMORY_OVERFLOW", 217, MdbSevError, MdbStyleYesNo,
     "Memory overflow. Unable to fully open the report, do you want to try to generate it into a file?\nThe report "
     "window will open with an incomplete report. Ignore this window",
     0, MdbYES},
    {"TYPED_PARAM_INCORRECT_FORMAT", 219, MdbSevError, MdbStyleOk, "%s: Parameter format incorrect (expecting %s).", 2,
     MdbOK},
    {"ENTER_A_FLOAT", 220, MdbSevError, MdbStyleOk, "Please enter a positive decimal value for %s.\nExample: 3.25", 1,
     MdbOK},
    {"ENABLE_TO_CREATE", 226, MdbSevError, MdbStyleOk, "Unable to create or initialize the new domain: %s", 1, MdbOK},
    {"ERROR_SET_DOMAIN_FREQ", 229, MdbSevError, MdbStyleOk, "Failed to set \"%s\" %s to %s.", 3, MdbOK},
    {"COMMIT_BEFORE_REPORT", 231, MdbSevWarning, MdbStyleYesNoCancel,
     "Commit the changes made in Voltaris?\nChanges not committed will be lost during report calculation.", 0, MdbYES},
    {"REMOVE_PREVIOUS_FILES", 234, MdbSevWarning, MdbStyleYesNo,
     "'%s' already has a %s file, this file must be removed before a new one is imported.\nAll settings imported from "
     "this file will be lost.\n\nAre you sure you want to import the new file?",
     2, MdbNO},
    {"MODE_ALREADY_EXISTS", 0, MdbSevError, MdbStyleOk, "A mode or scenario with name \"%s\" already exists.", 1, MdbOK},
    {"MODE_DOES_NOT_EXIST", 1, MdbSevError, MdbStyleOk, "A %s with name \"%s\" does not exist.", 2, MdbOK},
    {"MODE_STATIC", 2, MdbSevError, MdbStyleOk, "Mode \"%s\" is not active, please specify an active mode.", 1, MdbOK},
    {"SPECIFY_SEQUENCE", 400, MdbSevError, MdbStyleYesNo,
     "The total duration for the sequence is not equal to 100%%.\n\nDo you want to edit the sequence now?", 0, MdbYES},
};

// Taken from the array itself, so a new row is covered by the checks and lookups without further
// edits.
constexpr std::size_t kCount = std::size(kCatalogue);

// Counts %s and nothing else. In "100%%.\n Current sum: %s." the double percent is stepped over as
// a pair and the result is 1. Without that step, "%%s" would be taken for a placeholder, although
// it prints as a percent sign and an s.
constexpr int CountPlaceholders(std::string_view text) {
  int count = 0;
  // Comparing i + 1 with the size keeps the look at the next character inside the text, and it
  // also holds for an empty text, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == 's') ++count;
    ++i;  // "%%" is one literal percent, never the start of a placeholder
  }
  return count;
}

// The host formats the text with exactly the arguments set, so a count that disagrees with the
// text would silently drop or blank a value.
consteval bool CatalogueIsConsistent() {
  // Each row is checked by itself and then against the rows after it, so a pair is compared once.
  for (std::size_t i = 0; i < kCount; ++i) {
    const WatcmdMessageDef& m = kCatalogue[i];
    if (CountPlaceholders(m.defaultText) != m.placeholderCount) return false;
    // Questions need a nonzero default answer and plain output must have 0. REMOVE_FILE carries
    // MdbNO, for example, while MISSING carries 0.
    if (m.IsQuery() != (m.defaultAnswer != 0)) return false;
    for (std::size_t j = i + 1; j < kCount; ++j) {
      // Numbers must be unique across the whole catalogue, whatever the kind of message.
      if (kCatalogue[j].smallNumber == m.smallNumber) return false;
      // An ID may occur twice if the kinds differ: MEMORY_OVERFLOW is 218 as output and 217 as a
      // question. The string_view makes this a comparison of the text and not of pointers.
      if (std::string_view(kCatalogue[j].id) == m.id && kCatalogue[j].IsQuery() == m.IsQuery()) return false;
    }
  }
  return true;
}
static_assert(CatalogueIsConsistent(), "message catalogue: placeholder count, default answer or duplicate entry");

// The ID alone is not enough as a key, because output and question may share it; the flag decides.
// The search runs in the compiler, where reaching the throw is not a constant expression, and this
// is what turns an unknown ID into a build error.
consteval std::size_t At(std::string_view id, bool isQuery) {
  for (std::size_t i = 0; i < kCount; ++i)
    if (kCatalogue[i].id == id && kCatalogue[i].IsQuery() == isQuery) return i;
  throw "no such message in the catalogue";
}

template <std::size_t N>
MdbArgSet MakeArgSet(const std::array<const std::string*, N>& args) {
  // Argument i fills the i-th %s of the text. The strings belong to the caller of the WatcmdShow
  // function and live until the host call has returned, so the pointers stay valid that long. With
  // N = 0 the set is simply empty.
  MdbArgSet set = MdbArgSetInit(static_cast<int>(N));
  for (std::size_t i = 0; i < N; ++i) MdbArgSetString(set, static_cast<int>(i), args[i]->c_str());
  return set;
}

template <std::size_t I, typename... Args>
void Output(const Args&... args) {
  constexpr const WatcmdMessageDef& m = kCatalogue[I];
  // These two checks catch a question used as output and a wrong number of strings. The array
  // below also demands std::string arguments, since the address of anything else does not convert.
  static_assert(!m.IsQuery());
  static_assert(sizeof...(Args) == static_cast<std::size_t>(m.placeholderCount));
  MdbArgSet set = MakeArgSet(std::array<const std::string*, sizeof...(Args)>{&args...});
  MdbOutput(set, WatbaseGetModuleHandle(), WatcmdMessageFacility, m.id, m.severity, MdbStyleOutput, m.defaultText,
            m.Number(), 0);
}

template <std::size_t I, typename... Args>
int Query(HWND parent, int defaultAnswer, const Args&... args) {
  constexpr const WatcmdMessageDef& m = kCatalogue[I];
  static_assert(m.IsQuery());
  static_assert(sizeof...(Args) == static_cast<std::size_t>(m.placeholderCount));
  MdbArgSet set = MakeArgSet(std::array<const std::string*, sizeof...(Args)>{&args...});
  // Returns the host's answer unchanged. The default passed on is the caller's argument; the
  // defaultAnswer of the row plays no part here, so a caller that wants it has to pass it.
  return MdbQuery(parent, set, WatbaseGetModuleHandle(), WatcmdMessageFacility, m.id, m.severity, m.style,
                  m.defaultText, m.Number(), defaultAnswer, 0, 0, 0, "");
}

}  // namespace

// The span refers to an array with static storage, so it can be kept for as long as the library is
// loaded.
std::span<const WatcmdMessageDef> WatcmdMessageCatalogue() { return kCatalogue; }

namespace {

// Known to the host as soon as the library is loaded, so that a user may preset an answer to a
// question or silence a message before it was ever raised.
const bool g_registered = [] {
  // Runs while the library's globals are initialised. The catalogue is a compile-time constant and
  // therefore ready by then, whatever the order of initialisation. The bool exists only to trigger
  // this loop.
  for (const WatcmdMessageDef& m : kCatalogue)
    MdbRegisterMessage(WatcmdMessageFacility, m.id, m.Number(), m.severity, m.style);
  return true;
}();

}  // namespace

// The run-time counterpart of At: an unknown ID gives null instead of a build error, so the result
// must be tested. At most one row can match, because the consistency check rules out a repeated
// pair of ID and kind.
const WatcmdMessageDef* WatcmdFindMessage(std::string_view id, bool isQuery) {
  for (const WatcmdMessageDef& m : kCatalogue)
    if (m.id == id && m.IsQuery() == isQuery) return &m;
  return nullptr;
}

// All three arguments have the same type, so a swap would still compile. With "a", "b" and "c" the
// text reads: Parameter 'a' is required when b is set to c.
void WatcmdShowMissing(const std::string& parameter, const std::string& otherParameter,
                       const std::string& otherValue) {
  Output<At("MISSING", false)>(parameter, otherParameter, otherValue);
}

void WatcmdShowModeReadonly(const std::string& quantity, const std::string& mode) {
  Output<At("MODE_READONLY", false)>(quantity, mode);
}

void WatcmdShowCaseReadonly(const std::string& quantity) { Output<At("CASE_READONLY", false)>(quantity); }

// Pass the bare argument name, as the text supplies the dash in front of it.
void WatcmdShowNoSequence(const std::string& argumentName) { Output<At("NO_SEQUENCE", false)>(argumentName); }

void WatcmdShowNoScenario() { Output<At("NO_SCENARIO", false)>(); }

// Shares its ID with the dialog version further down; the false picks number 213 here, the true
// picks 214 there.
void WatcmdShowEnterAPercentage(const std::string& enteredText) {
  Output<At("ENTER_A_PERCENTAGE", false)>(enteredText);
}

void WatcmdShowMemoryOverflow() { Output<At("MEMORY_OVERFLOW", false)>(); }

// The value arrives as finished text, so its precision is the caller's choice. The pin rate
// command passes two decimals, such as 12.50.
void WatcmdShowTclErrorAnnotate(const std::string& pin, const std::string& value) {
  Output<At("TCL_ERROR_ANNOTATE", false)>(pin, value);
}

void WatcmdShowTclErrorUnannotate(const std::string& pin) { Output<At("TCL_ERROR_UNANNOTATE", false)>(pin); }

void WatcmdShowTclErrorAddToDomain(const std::string& pin, const std::string& domain) {
  Output<At("TCL_ERROR_ADDTODOMAIN", false)>(pin, domain);
}

void WatcmdShowTclErrorRemoveFromDomain(const std::string& pin, const std::string& domain) {
  Output<At("TCL_ERROR_REMOVEFROMDOMAIN", false)>(pin, domain);
}

void WatcmdShowDomainsDeleteFailed(const std::string& domain) {
  Output<At("DOMAINS_DELETE_FAILED", false)>(domain);
}

// The order is the argument, the obsolete value, then the value that replaces it.
void WatcmdShowInvalidArgReplaced(const std::string& argument, const std::string& oldValue,
                                  const std::string& newValue) {
  Output<At("INVALID_ARG_REPLACED", false)>(argument, oldValue, newValue);
}

void WatcmdShowIgnored(const std::string& parameter, const std::string& otherParameter,
                       const std::string& otherValue) {
  Output<At("IGNORED", false)>(parameter, otherParameter, otherValue);
}

// Names are given without their dash, which the text adds to the first three. The third argument
// repeats whichever name is being ignored, and nothing here checks that it is one of the first
// two.
void WatcmdShowIgnoringSequence(const std::string& argument1, const std::string& argument2,
                                const std::string& ignoredArgument, const std::string& scenario) {
  Output<At("IGNORING_SEQUENCE", false)>(argument1, argument2, ignoredArgument, scenario);
}

void WatcmdShowChangedModeToGenerateReport(const std::string& mode) {
  Output<At("CHANGED_MODE_TO_GENERATE_REPORT", false)>(mode);
}

// The action opens the sentence, so it should be a capitalised word that reads well before
// "invalidated sequence of".
void WatcmdShowScriptDeleteInvalidatedSequence(const std::string& action, const std::string& scenario,
                                               const std::string& newMode) {
  Output<At("SCRIPT_DELETE_INVALIDATED_SEQUENCE", false)>(action, scenario, newMode);
}

// Serves for a missing value and an invalid one alike. The mode check of an import uses it when
// the mode name is empty.
void WatcmdShowParamMissing(const std::string& parameter) { Output<At("PARAM_MISSING", false)>(parameter); }

void WatcmdShowInvalidArgEnum(const std::string& argument, const std::string& givenValue,
                              const std::string& engineValue) {
  Output<At("INVALID_ARG_ENUM", false)>(argument, givenValue, engineValue);
}

// The double percent in the text prints as a single one and takes no argument, which leaves one
// placeholder for the new mode.
void WatcmdShowCannotStayInScenarioMode(const std::string& newMode) {
  Output<At("CANNOT_STAY_IN_SCENARIO_MODE", false)>(newMode);
}

// The caller has to compare the answer with MdbYES. WatcmdDoRemoveFile passes MdbNO as the default
// and treats anything but a yes as a refusal.
int WatcmdShowRemoveFileQry(HWND parent, int defaultAnswer) {
  return Query<At("REMOVE_FILE", true)>(parent, defaultAnswer);
}

// The VCD import passes the map's last error as the reason. If that is empty, the message ends
// after its first sentence and a blank line.
int WatcmdShowVcdImportFailQry(HWND parent, int defaultAnswer, const std::string& reason) {
  return Query<At("VCD_IMPORT_FAIL", true)>(parent, defaultAnswer, reason);
}

int WatcmdShowReportFailQry(HWND parent, int defaultAnswer, const std::string& reportName,
                            const std::string& reason) {
  return Query<At("REPORT_FAIL", true)>(parent, defaultAnswer, reportName, reason);
}

// For a failure in one particular mode. When the modes of a file cannot even be listed, the
// variant without a mode is used.
int WatcmdShowRemoveFromModeFailQry(HWND parent, int defaultAnswer, const std::string& file,
                                    const std::string& mode) {
  return Query<At("REMOVE_FROM_MODE_FAIL", true)>(parent, defaultAnswer, file, mode);
}

int WatcmdShowRemoveFailQry(HWND parent, int defaultAnswer, const std::string& file) {
  return Query<At("REMOVE_FAIL", true)>(parent, defaultAnswer, file);
}

// Five strings in a row that the compiler cannot tell apart: quantity and suffix for the heading,
// then best, typical and worst. The suffix follows the word "sequence" directly, so a non-empty
// one must bring its own leading space.
int WatcmdShowBestTypicalWorstOrderQry(HWND parent, int defaultAnswer, const std::string& quantity,
                                       const std::string& suffix, const std::string& best, const std::string& typical,
                                       const std::string& worst) {
  return Query<At("BEST_TYPICAL_WORST_ORDER", true)>(parent, defaultAnswer, quantity, suffix, best, typical, worst);
}

int WatcmdShowCannotDeletePredefinedModeQry(HWND parent, int defaultAnswer, const std::string& mode) {
  return Query<At("CANNOT_DELETE_PREDEFINED_MODE", true)>(parent, defaultAnswer, mode);
}

int WatcmdShowEnterAPercentageQry(HWND parent, int defaultAnswer, const std::string& enteredText) {
  return Query<At("ENTER_A_PERCENTAGE", true)>(parent, defaultAnswer, enteredText);
}

// Unlike the other questions, this one takes its text before the window. The default is fixed at
// MdbOK, the only button there is.
int WatcmdShowTotalMustBe100Qry(const std::string& currentSum, HWND parent) {
  return Query<At("SEQ_TOTAL_MUST_BE_100", true)>(parent, MdbOK, currentSum);
}

int WatcmdShowNoValidTimeSpanQry(HWND parent) { return Query<At("NO_VALID_TIMESPAN", true)>(parent, MdbOK); }

// Asks whether to write the report to a file instead, so the answer matters here, whereas the
// output message with the same ID only states the failure.
int WatcmdShowMemoryOverflowQry(HWND parent, int defaultAnswer) {
  return Query<At("MEMORY_OVERFLOW", true)>(parent, defaultAnswer);
}

// The second string completes "expecting ...", so it describes the accepted form and is not the
// text that was entered.
int WatcmdShowTypedParamIncorrectFormatQry(HWND parent, int defaultAnswer, const std::string& parameterName,
                                           const std::string& expectedForm) {
  return Query<At("TYPED_PARAM_INCORRECT_FORMAT", true)>(parent, defaultAnswer, parameterName, expectedForm);
}

int WatcmdShowEnterAFloatQry(HWND parent, int defaultAnswer, const std::string& parameter) {
  return Query<At("ENTER_A_FLOAT", true)>(parent, defaultAnswer, parameter);
}

int WatcmdShowEnableToCreateQry(HWND parent, int defaultAnswer, const std::string& domain) {
  return Query<At("ENABLE_TO_CREATE", true)>(parent, defaultAnswer, domain);
}

// The quantity stands between the name and the value: "d", "rate" and "5" give: Failed to set "d"
// rate to 5.
int WatcmdShowErrorSetDomainFreqQry(HWND parent, int defaultAnswer, const std::string& domain,
                                    const std::string& quantity, const std::string& value) {
  return Query<At("ERROR_SET_DOMAIN_FREQ", true)>(parent, defaultAnswer, domain, quantity, value);
}

// This style offers yes, no and cancel, so a caller must tell three answers apart. Testing for yes
// alone would treat a cancel like a no.
int WatcmdShowCommitBeforeReportQry(HWND parent, int defaultAnswer) {
  return Query<At("COMMIT_BEFORE_REPORT", true)>(parent, defaultAnswer);
}

// The mode comes before the file type. The import check passes the type name in upper case and
// MdbNO as the default, so accepting the default keeps the earlier files.
int WatcmdShowRemovePreviousFilesQry(HWND parent, int defaultAnswer, const std::string& mode,
                                     const std::string& fileType) {
  return Query<At("REMOVE_PREVIOUS_FILES", true)>(parent, defaultAnswer, mode, fileType);
}

int WatcmdShowModeAlreadyExistsQry(HWND parent, int defaultAnswer, const std::string& name) {
  return Query<At("MODE_ALREADY_EXISTS", true)>(parent, defaultAnswer, name);
}

// The kind word completes "A ... with name", so it should be a lower case noun such as mode or
// scenario.
int WatcmdShowModeDoesNotExistQry(HWND parent, int defaultAnswer, const std::string& kindWord,
                                  const std::string& name) {
  return Query<At("MODE_DOES_NOT_EXIST", true)>(parent, defaultAnswer, kindWord, name);
}

// The import's mode check shows this for a mode that exists but is not active, after it has ruled
// out empty and new names.
int WatcmdShowModeStaticQry(HWND parent, int defaultAnswer, const std::string& mode) {
  return Query<At("MODE_STATIC", true)>(parent, defaultAnswer, mode);
}

// A yes means that the user wants to edit the sequence now. Opening an editor is left to the
// caller, since only the answer is returned.
int WatcmdShowSpecifySequenceQry(HWND parent, int defaultAnswer) {
  return Query<At("SPECIFY_SEQUENCE", true)>(parent, defaultAnswer);
}
