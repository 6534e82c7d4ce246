// COM-style basics on Linux: interface identifiers, result codes and IUnknown.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#if defined(_WIN32)
#define WAT_EXPORT __declspec(dllexport)
#else
#define WAT_EXPORT __attribute__((visibility("default")))
#endif

#ifndef WATHOST_API
#define WATHOST_API WAT_EXPORT
#endif

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

namespace platform_detail {
constexpr int hexval(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : throw "bad hex digit in IID";
}
constexpr uint32_t hexn(const char* s, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 16 + static_cast<uint32_t>(hexval(s[i]));
  return v;
}
}  // namespace platform_detail

// IIDs are written in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", so that the
// code can be compared with the published identifiers at a glance.
constexpr GUID MakeGuid(const char (&s)[39]) {
  using platform_detail::hexn;
  if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
    throw "IID must be in registry form";
  GUID g{hexn(s + 1, 8), static_cast<uint16_t>(hexn(s + 10, 4)), static_cast<uint16_t>(hexn(s + 15, 4)), {}};
  g.Data4[0] = static_cast<uint8_t>(hexn(s + 20, 2));
  g.Data4[1] = static_cast<uint8_t>(hexn(s + 22, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(hexn(s + 25 + 2 * i, 2));
  return g;
}

// Registry form of an IID, for diagnostics.
WATHOST_API std::string GuidToString(const GUID& g);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");

// Every interface declares its identifier next to it; the template lets generic code find it.
template <class I>
struct InterfaceId;

#define WAT_DECLARE_IID(Iface, text)            \
  constexpr IID IID_##Iface = MakeGuid(text);   \
  template <>                                   \
  struct InterfaceId<Iface> {                   \
    static constexpr const IID& value = IID_##Iface; \
  }

using HINSTANCE = void*;  // module handle: the dladdr base of the library
using HWND = void*;       // opaque window handle; the shell has none
using DWORD = uint32_t;

// 32-bit identifier of the calling thread.
WATHOST_API DWORD GetCurrentThreadId();
// The desktop's active window; there are no windows here.
WATHOST_API HWND GetActiveWindow();
// The module handle of the shared object that contains the given address.
WATHOST_API HINSTANCE PlatformModuleOf(const void* address);
