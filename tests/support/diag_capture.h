// Captures the host's diagnostics and messages for the duration of a test.
#pragma once

#include <string>
#include <vector>

#include "host/mdb.h"
#include "host/sys.h"

class DiagCapture {
 public:
  DiagCapture() {
    SysSetDiagnosticHook([this](SysDiagKind kind, const std::string& line) {
      if (kind == SysDiagKind::Debug) debug.push_back(line);
      if (kind == SysDiagKind::Assertion) assertions.push_back(line);
      if (kind == SysDiagKind::Print) prints.push_back(line);
    });
    MdbSetSink([this](const MdbMessage& message) { messages.push_back(message); });
  }
  ~DiagCapture() {
    SysSetDiagnosticHook(nullptr);
    MdbSetDefaultSink();
  }
  DiagCapture(const DiagCapture&) = delete;
  DiagCapture& operator=(const DiagCapture&) = delete;

  std::vector<std::string> debug;
  std::vector<std::string> assertions;
  std::vector<std::string> prints;
  std::vector<MdbMessage> messages;
};
