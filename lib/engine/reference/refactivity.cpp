// IPowerDomains and IPowerPinActivity of the reference engine.
#include "refengine_impl.h"

namespace refengine {

// Still to be written: everything below answers through Pending.
HRESULT RefEngine::BeginDomains(int clockDomains, int setDomains, int reserved1, int reserved2) { return Pending(__func__); }
HRESULT RefEngine::NextDomain(char** name, tagPowerDomainType* type) { return Pending(__func__); }
HRESULT RefEngine::AddPinToDomain(const char* domain, tagPowerDomainType type, const char* pin) { return Pending(__func__); }
HRESULT RefEngine::RemovePinFromDomain(const char* domain, tagPowerDomainType type, const char* pin) { return Pending(__func__); }
HRESULT RefEngine::CreateDomain(const char* name, tagPowerDomainType type) { return Pending(__func__); }
HRESULT RefEngine::DeleteDomain(const char* name, tagPowerDomainType type) { return Pending(__func__); }
HRESULT RefEngine::SetDomainActivity(tagPowerActivityType kind, const char* domain, tagPowerDomainType type, tagPowerSubsetType subset, double value, int propagate) { return Pending(__func__); }
HRESULT RefEngine::GetDomainActivity(tagPowerActivityType kind, const char* domain, tagPowerDomainType type, tagPowerSubsetType subset, double* value) { return Pending(__func__); }
HRESULT RefEngine::SetPinActivity(tagPowerActivityType kind, const char* pin, double value, int propagate) { return Pending(__func__); }
HRESULT RefEngine::AnnotatePinFrequency(const char* pin, double frequency, int propagate) { return Pending(__func__); }
HRESULT RefEngine::ResetPinActivity(tagPowerActivityType kind, const char* pin) { return Pending(__func__); }
HRESULT RefEngine::GetPinFrequency(const char* pin, char** domain, char** subset, char** source, double* frequency) { return Pending(__func__); }
HRESULT RefEngine::IsPinAnnotated(const char* pin, int* annotated) { return Pending(__func__); }
HRESULT RefEngine::IsPinRated(const char* pin, int* rated) { return Pending(__func__); }

}  // namespace refengine
