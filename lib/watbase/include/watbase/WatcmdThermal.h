// Thermal settings and battery life: the thermal mode, the cooling style and a custom theta-JA,
// the queries of theta-JA and of the ambient or junction temperature, the battery capacity and
// the battery life text. The engine computes every figure; these commands choose, switch and ask.
#pragma once

#include <string>

#include "watbase/acmdparam.h"
#include "watbase/watbaseguiparam.h"
#include "watbase/watcmdbase.h"
#include "watbase/watngpeparams.h"

// A cooling style: the engine's label is the value, a script keyword the name.
class WATBASE_API watparamCoolingStyle : public AcmdEnumParam<std::string>, public WatbaseGUIParam {
 public:
  watparamCoolingStyle(WatcmdBase* command, bool required);
  ~watparamCoolingStyle() override;
  // "300_lfm" is an obsolete keyword of "still_air": read as such, with a warning.
  bool GetObjectFromString(const char* text, std::string& out, bool report, void* context) override;
  bool SetToEngine() override;
  bool DidChange() override;
  bool Save() override;
  bool Restore() override;

 private:
  std::string m_saved;
};

// The theta-JA of the custom style, in C/W.
class WATBASE_API watcmdTetaJA : public AcmdPositiveDoubleParam, public WatbaseGUIParam {
 public:
  explicit watcmdTetaJA(WatcmdBase* command);
  ~watcmdTetaJA() override;
  bool SetToEngine() override;
  bool DidChange() override;
  bool Save() override { return false; }
  bool Restore() override { return false; }
};

class WATBASE_API WatcmdSetThermalMode : public WatcmdBase {
 public:
  WatcmdSetThermalMode();
  ~WatcmdSetThermalMode() override;
  WatcmdBase* WatClone() override { return new WatcmdSetThermalMode(); }
  int GetAutoRecordCommandID() override { return 14; }
  AcmdEnum::Result execDo() override;

  void SetChoice(const std::string& mode) { m_mode.SetValue(mode); }
  std::string GetChoice() const { return m_mode.GetValue(); }

 protected:
  WatparamThermalMode m_mode;
};

class WATBASE_API WatcmdGetThermalMode : public WatcmdBase {
 public:
  WatcmdGetThermalMode() { SetSummary("the thermal mode: opcond or ambient"); }
  WatcmdBase* WatClone() override { return new WatcmdGetThermalMode(); }
  int GetAutoRecordCommandID() override { return 41; }
  bool CanUndo() override { return false; }
  AcmdEnum::Result execDo() override;

  bool IsUsingAmbient() const { return IsUsingAmbient(m_mode); }
  static bool IsUsingAmbient(const std::string& mode) { return mode == "ambient"; }
  const std::string& GetMode() const { return m_mode; }

 protected:
  std::string m_mode;
};

class WATBASE_API WatcmdSetCoolingStyle : public WatcmdBase {
 public:
  WatcmdSetCoolingStyle();
  ~WatcmdSetCoolingStyle() override;
  WatcmdBase* WatClone() override { return new WatcmdSetCoolingStyle(); }
  int GetAutoRecordCommandID() override { return 16; }
  // A custom style needs its theta-JA; any other style drops one that was given.
  AcmdEnum::Result checkParams() override;
  AcmdEnum::Result execDo() override;

  void SetChoice(const std::string& style) { m_style.SetValue(style); }
  std::string GetChoice() const { return m_style.GetValue(); }
  std::string GetTetaUnit() const { return m_teta.GetUnit(); }
  // Theta-JA of a style (its engine label; "" for the current one), asked of the engine by a
  // query command; false when the engine refuses.
  static bool GetTetaValue(double& out, const std::string& style);

 protected:
  watparamCoolingStyle m_style;
  watcmdTetaJA m_teta;
};

class WATBASE_API WatcmdGetTetaJA : public WatcmdBase {
 public:
  WatcmdGetTetaJA();
  ~WatcmdGetTetaJA() override;
  WatcmdBase* WatClone() override { return new WatcmdGetTetaJA(); }
  int GetAutoRecordCommandID() override { return 43; }
  AcmdEnum::Result execDo() override;

  // The engine's label of the style to ask for.
  void SetCoolingStyle(const std::string& style) { m_style.SetValue(style); }
  double GetTeta() const { return m_teta; }

 protected:
  watparamCoolingStyle m_style;
  double m_teta = 0.0;
};

class WATBASE_API WatcmdGetTemperature : public WatcmdBase {
 public:
  WatcmdGetTemperature();
  ~WatcmdGetTemperature() override;
  WatcmdBase* WatClone() override { return new WatcmdGetTemperature(); }
  int GetAutoRecordCommandID() override { return 42; }
  AcmdEnum::Result execDo() override;

  // True asks for the ambient temperature, false for the junction temperature.
  void SetParam(bool ambient) { m_what.SetValue(ambient); }
  double GetResult() const { return m_result; }

 protected:
  AcmdBoolParam m_what;
  WatparamNGPEEnum m_opCond;
  double m_result = 0.0;
};

class WATBASE_API WatcmdSetBatteryLife : public WatcmdBase {
 public:
  WatcmdSetBatteryLife();
  ~WatcmdSetBatteryLife() override;
  WatcmdBase* WatClone() override { return new WatcmdSetBatteryLife(); }
  int GetAutoRecordCommandID() override { return 23; }
  AcmdEnum::Result execDo() override;

  // Takes the capacity without any message; false when the text is not one.
  bool CheckAndSetBatteryCapacity(const std::string& text);
  // "12.346 Hour(s)", or "N/A" when the engine cannot tell.
  static bool GetBatteryLife(std::string& out);
  // The engine's current capacity as the option would print it.
  static bool GetBatteryCapacity(std::string& out);

 protected:
  WatparamNGPEDouble m_capacity;
};
