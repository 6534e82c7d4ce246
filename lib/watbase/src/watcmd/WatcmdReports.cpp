#include "watbase/WatcmdReports.h"

const std::string& WatcmdReportBase::GetName() {
  m_name = GetReportName();
  return m_name;
}

AcmdEnum::Result WatcmdReportBase::AddAndExecutePostCommands() {
  RestoreIsolatedChanges();
  return WatcmdBase::AddAndExecutePostCommands();
}

void WatcmdReportBase::PrepareIsolateChanges() {
  for (WatbaseGUIParam* param : m_guiParams) {
    if (param->IsolateChangeDoneInReport()) param->Save();
  }
}

void WatcmdReportBase::RestoreIsolatedChanges() {
  for (WatbaseGUIParam* param : m_guiParams) {
    if (param->IsolateChangeDoneInReport()) param->Restore();
  }
}

void WatcmdReportGMapBase::SetFileParam(const std::string& path) {
  if (AcmdParam* param = FindParam("vcd_file")) {
    param->Reset();
    param->SetArgString(path.c_str());
  }
}

std::string WatcmdReportGMapBase::GetFileParam() {
  AcmdParam* param = FindParam("vcd_file");
  if (param == nullptr || param->GetArgStringsConst().empty()) return {};
  return param->GetArgStringsConst().front();
}
