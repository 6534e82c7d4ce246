// The library's user messages: one function per message, all built from one catalogue.
//
// Outputs go to the host's log and return nothing. Queries take the parent window (may be
// null), the default answer, then the placeholder texts, and return the host's answer code;
// callers treat any answer but the one they test for as the negative case.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/mdb.h"
#include "watbase/watbase_api.h"

// The facility under which the host knows the library's messages.
inline constexpr const char* WatcmdMessageFacility = "watbase";

struct WatcmdMessageDef {
  const char* id;
  int smallNumber;  // the message number is MdbNumberBase + smallNumber
  MdbSeverity severity;
  MdbStyle style;
  const char* defaultText;  // "%s" placeholders, "%%" a percent sign
  int placeholderCount;
  int defaultAnswer;  // the answer callers pass by default; 0 for outputs

  constexpr int Number() const { return MdbNumberBase + smallNumber; }
  constexpr bool IsQuery() const { return style != MdbStyleOutput; }
};

// Every message, outputs first, in catalogue order.
WATBASE_API std::span<const WatcmdMessageDef> WatcmdMessageCatalogue();
// The message with that ID and form; null when there is none. Two IDs exist in both forms
// ("ENTER_A_PERCENTAGE", "MEMORY_OVERFLOW"): the output for script runs, the query for dialogs.
WATBASE_API const WatcmdMessageDef* WatcmdFindMessage(std::string_view id, bool isQuery);

// Outputs.
WATBASE_API void WatcmdShowMissing(const std::string& parameter, const std::string& otherParameter,
                                   const std::string& otherValue);
WATBASE_API void WatcmdShowModeReadonly(const std::string& quantity, const std::string& mode);
WATBASE_API void WatcmdShowCaseReadonly(const std::string& quantity);
WATBASE_API void WatcmdShowNoSequence(const std::string& argumentName);
WATBASE_API void WatcmdShowNoScenario();
WATBASE_API void WatcmdShowEnterAPercentage(const std::string& enteredText);
WATBASE_API void WatcmdShowMemoryOverflow();
WATBASE_API void WatcmdShowTclErrorAnnotate(const std::string& pin, const std::string& value);
WATBASE_API void WatcmdShowTclErrorUnannotate(const std::string& pin);
WATBASE_API void WatcmdShowTclErrorAddToDomain(const std::string& pin, const std::string& domain);
WATBASE_API void WatcmdShowTclErrorRemoveFromDomain(const std::string& pin, const std::string& domain);
WATBASE_API void WatcmdShowDomainsDeleteFailed(const std::string& domain);
WATBASE_API void WatcmdShowInvalidArgReplaced(const std::string& argument, const std::string& oldValue,
                                              const std::string& newValue);
WATBASE_API void WatcmdShowIgnored(const std::string& parameter, const std::string& otherParameter,
                                   const std::string& otherValue);
WATBASE_API void WatcmdShowIgnoringSequence(const std::string& argument1, const std::string& argument2,
                                            const std::string& ignoredArgument, const std::string& scenario);
WATBASE_API void WatcmdShowChangedModeToGenerateReport(const std::string& mode);
WATBASE_API void WatcmdShowScriptDeleteInvalidatedSequence(const std::string& action, const std::string& scenario,
                                                           const std::string& newMode);
WATBASE_API void WatcmdShowParamMissing(const std::string& parameter);
WATBASE_API void WatcmdShowInvalidArgEnum(const std::string& argument, const std::string& givenValue,
                                          const std::string& engineValue);
WATBASE_API void WatcmdShowCannotStayInScenarioMode(const std::string& newMode);

// Queries.
WATBASE_API int WatcmdShowRemoveFileQry(HWND parent, int defaultAnswer);
WATBASE_API int WatcmdShowVcdImportFailQry(HWND parent, int defaultAnswer, const std::string& reason);
WATBASE_API int WatcmdShowReportFailQry(HWND parent, int defaultAnswer, const std::string& reportName,
                                        const std::string& reason);
WATBASE_API int WatcmdShowRemoveFromModeFailQry(HWND parent, int defaultAnswer, const std::string& file,
                                                const std::string& mode);
WATBASE_API int WatcmdShowRemoveFailQry(HWND parent, int defaultAnswer, const std::string& file);
WATBASE_API int WatcmdShowBestTypicalWorstOrderQry(HWND parent, int defaultAnswer, const std::string& quantity,
                                                   const std::string& suffix, const std::string& best,
                                                   const std::string& typical, const std::string& worst);
WATBASE_API int WatcmdShowCannotDeletePredefinedModeQry(HWND parent, int defaultAnswer, const std::string& mode);
WATBASE_API int WatcmdShowEnterAPercentageQry(HWND parent, int defaultAnswer, const std::string& enteredText);
// "SEQ_TOTAL_MUST_BE_100", answered with MdbOK by default.
WATBASE_API int WatcmdShowTotalMustBe100Qry(const std::string& currentSum, HWND parent = nullptr);
// "NO_VALID_TIMESPAN", answered with MdbOK by default.
WATBASE_API int WatcmdShowNoValidTimeSpanQry(HWND parent = nullptr);
WATBASE_API int WatcmdShowMemoryOverflowQry(HWND parent, int defaultAnswer);
WATBASE_API int WatcmdShowTypedParamIncorrectFormatQry(HWND parent, int defaultAnswer, const std::string& parameterName,
                                                       const std::string& expectedForm);
WATBASE_API int WatcmdShowEnterAFloatQry(HWND parent, int defaultAnswer, const std::string& parameter);
WATBASE_API int WatcmdShowEnableToCreateQry(HWND parent, int defaultAnswer, const std::string& domain);
WATBASE_API int WatcmdShowErrorSetDomainFreqQry(HWND parent, int defaultAnswer, const std::string& domain,
                                                const std::string& quantity, const std::string& value);
WATBASE_API int WatcmdShowCommitBeforeReportQry(HWND parent, int defaultAnswer);
WATBASE_API int WatcmdShowRemovePreviousFilesQry(HWND parent, int defaultAnswer, const std::string& mode,
                                                 const std::string& fileType);
WATBASE_API int WatcmdShowModeAlreadyExistsQry(HWND parent, int defaultAnswer, const std::string& name);
WATBASE_API int WatcmdShowModeDoesNotExistQry(HWND parent, int defaultAnswer, const std::string& kindWord,
                                              const std::string& name);
WATBASE_API int WatcmdShowModeStaticQry(HWND parent, int defaultAnswer, const std::string& mode);
WATBASE_API int WatcmdShowSpecifySequenceQry(HWND parent, int defaultAnswer);
