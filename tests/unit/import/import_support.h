// A model whose activity map is a test double, over the reference engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activity_map_double.h"
#include "diag_capture.h"
#include "engine_fixture.h"

class ActivityMapFixture : public EngineFixture {
 protected:
  void SetUp() override {
    wrapMap = [this](IGlitchMap*) { return static_cast<IGlitchMap*>(&gmap); };
    EngineFixture::SetUp();
    RegisterImportKinds();
  }

  std::vector<std::string> MessageIds() const {
    std::vector<std::string> ids;
    for (const MdbMessage& message : diag.messages) ids.push_back(message.id);
    return ids;
  }

  ActivityMapDouble gmap;
  DiagCapture diag;
};
