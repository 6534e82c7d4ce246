#include "watbase/WatcmdImportBase.h"

#include "watbase/WatbaseUtl.h"
#include "watbase/watmodel.h"

WatcmdImportBase::WatcmdImportBase(const std::string& format)
    : m_format("format", this, AcmdValueType::Single(), false, "file format", "") {
  if (!format.empty()) m_format.SetValue(format);
  if (WatbaseDoGetDefBool("WATTERA_IMPORT_FROM_THREAD")) m_thread = Watmodel::GetInstance().GetCommandThread();
}

const std::string& WatcmdImportBase::GetName() {
  m_name = GetImportName();
  return m_name;
}

void WatcmdImportBase::SetFileImportParams(const std::string& file, const std::string& format) {
  if (m_fileParam != nullptr) m_fileParam->SetValue(file);
  m_format.SetValue(format);
}

std::string WatcmdImportBase::GetFileParamName() const { return m_fileParam != nullptr ? m_fileParam->GetName() : ""; }

std::string WatcmdImportBase::GetFileParamObject() const {
  return m_fileParam != nullptr ? m_fileParam->GetValue() : "";
}
