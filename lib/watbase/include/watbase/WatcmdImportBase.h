// The base of the simulation-file import commands.
#pragma once

#include <string>

#include "watbase/acmdparam.h"
#include "watbase/watcmdbase.h"
#include "watbase/watvalues.h"

class WATBASE_API WatcmdImportBase : public WatcmdBase {
 public:
  explicit WatcmdImportBase(const std::string& format = std::string());

  const std::string& GetName() override;
  WatcmdBase* WatClone() override { return ClonePrototype(); }
  int GetAutoRecordCommandID() override { return -1; }
  bool ExportParamsOnDifferentLines() override { return true; }

  virtual WatcmdImportBase* ClonePrototype() = 0;
  virtual const char* GetImportName() const = 0;
  virtual tagGmapFileImportType GetFileType() const = 0;
  virtual void SetFileImportParams(const std::string& file, const std::string& format);
  virtual void SetModeParam(const WatbaseProfile&) {}
  virtual std::string GetModeParam() { return {}; }

  std::string GetFileParamName() const;
  std::string GetFileParamObject() const;

 protected:
  // Built by the concrete class; may stay null.
  AcmdTypedParam<std::string>* m_fileParam = nullptr;
  AcmdStringParam m_format;
};
