// The engine-binding side of a parameter: the command base writes, validates, saves and
// restores every such parameter of a command.
#pragma once

#include "platform/com.h"
#include "watbase/watbase_api.h"

class WATBASE_API WatbaseGUIParam {
 public:
  WatbaseGUIParam() = default;
  virtual ~WatbaseGUIParam();
  // Writes the parameter's value to the engine.
  virtual bool SetToEngine() = 0;
  // The last write changed the engine's value.
  virtual bool DidChange() = 0;
  virtual bool Validate(void* parentWindow);
  // Remembers the engine's current value.
  virtual bool Save() = 0;
  // Writes the remembered value back.
  virtual bool Restore() = 0;

  // A report restores, after it ran, the engine values of the parameters so marked.
  bool IsolateChangeDoneInReport() const { return m_isolateChange; }
  void SetIsolateChangeDoneInReport(bool isolate) { m_isolateChange = isolate; }

 private:
  bool m_isolateChange = false;
};
