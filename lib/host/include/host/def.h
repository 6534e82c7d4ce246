// Host configuration store: "KEY = value" lines; an environment variable of the same name wins.
#pragma once

#include <string>

#include "platform/com.h"

// 0 means found and written. A value that is not a boolean (or integer) is reported naming the
// key and the file it came from, and answers non-zero; the same bad value of a key is reported
// once, until the key or the whole store is set again.
WATHOST_API int DefGetBoolFL(const char* key, int* value, const char* file, int line);
WATHOST_API int DefGetIntFL(const char* key, int* value, const char* file, int line);
WATHOST_API int DefGetStrFL(const char* key, char* buffer, int size, const char* file, int line);

// The configuration's boolean words: 1, true, yes, on and 0, false, no, off, in any case and
// with blanks around. False, `value` untouched, for any other text.
WATHOST_API bool DefParseBool(const std::string& text, int& value);

#define DefGetBool(key, value) DefGetBoolFL((key), (value), __FILE__, __LINE__)
#define DefGetInt(key, value) DefGetIntFL((key), (value), __FILE__, __LINE__)
#define DefGetStr(key, buffer, size) DefGetStrFL((key), (buffer), (size), __FILE__, __LINE__)

// Replaces the store by the file's contents. On failure the store is left as it was and
// `error` says why, naming the file (and the line for a malformed one).
WATHOST_API bool DefLoadFile(const std::string& path, std::string& error);
// Programmatic values, used by tests and the shell; they behave like file entries.
WATHOST_API void DefSetValue(const std::string& key, const std::string& value);
WATHOST_API void DefRemoveValue(const std::string& key);
WATHOST_API void DefClear();
// The file the current values came from, empty when none.
WATHOST_API std::string DefGetSourceFile();
