// Small helpers shared by the host framework tests.
#pragma once

#include <string>
#include <vector>

#include "host/mdb.h"

// Captures every message of the host message service while alive.
class CapturedMessages {
 public:
  CapturedMessages() {
    MdbSetSink([this](const MdbMessage& m) { messages.push_back(m); });
  }
  ~CapturedMessages() { MdbSetDefaultSink(); }
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;

  std::vector<std::string> Rendered() const {
    std::vector<std::string> out;
    for (const MdbMessage& m : messages) out.push_back(MdbRender(m));
    return out;
  }

  std::vector<MdbMessage> messages;
};
