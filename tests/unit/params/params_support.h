// A command to own options, and capture of what the host reports about them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "host/acmd.h"
#include "host/mdb.h"
#include "host/sys.h"

class ParamsTestCommand : public AcmdBase {
 public:
  AcmdBase* Clone() override { return new ParamsTestCommand; }
  AcmdEnum::Result execDo() override { return AcmdEnum::eSuccess; }
};

class ParamsTest : public ::testing::Test {
 protected:
  ParamsTest() {
    MdbSetSink([this](const MdbMessage& message) { messages.push_back(message); });
    SysSetDiagnosticHook([this](SysDiagKind kind, const std::string& line) {
      if (kind == SysDiagKind::Assertion) assertions.push_back(line);
    });
  }
  ~ParamsTest() override {
    MdbSetDefaultSink();
    SysSetDiagnosticHook(nullptr);
  }

  // The texts of the ACMD errors raised so far; forgets them.
  std::vector<std::string> TakeErrors() {
    std::vector<std::string> errors;
    for (const MdbMessage& message : messages)
      if (message.facility == "ACMD" && message.severity == MdbSevError) errors.push_back(message.text);
    messages.clear();
    return errors;
  }

  // What the host does with an option per run: reset, hand over each text, convert.
  static AcmdEnum::Result Feed(AcmdParam& param, std::initializer_list<const char*> texts) {
    param.Reset();
    for (const char* text : texts) param.SetArgString(text);
    AcmdEnum::Result result = AcmdEnum::eSuccess;
    param.initAndValidateObject(result);
    return result;
  }

  ParamsTestCommand command;
  std::vector<MdbMessage> messages;
  std::vector<std::string> assertions;
};
