// IPowerThermal of the reference engine.
#include "refengine.h"

namespace refengine {

// Still to be written: everything below answers through Pending.
HRESULT RefEngine::BeginCoolingStyles() { return Pending(__func__); }
HRESULT RefEngine::NextCoolingStyle(char** label) { return Pending(__func__); }
HRESULT RefEngine::SetCoolingStyle(const char* label) { return Pending(__func__); }
HRESULT RefEngine::GetCoolingStyle(char** label) { return Pending(__func__); }
HRESULT RefEngine::GetTetaJA(double* tetaJA) { return Pending(__func__); }
HRESULT RefEngine::SetCustomTetaJA(double tetaJA) { return Pending(__func__); }
HRESULT RefEngine::GetTemperatureSourceLabel(char** label) { return Pending(__func__); }
HRESULT RefEngine::GetTemperatures(const char* profile, double* ambient, double* junction, int* status, char** note) { return Pending(__func__); }

}  // namespace refengine
