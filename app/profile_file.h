// The settings file, read and written with the private-profile functions.
// Those functions create a new file in the ANSI code page, which would change
// a path or name outside it; every writer therefore goes through
// WriteSettingsValue, which first creates a missing file as UTF-16LE (with a
// byte order mark), and the profile functions keep Unicode text from then on.
#pragma once

#ifdef _WIN32

#include <cstddef>
#include <string>

// Creates path holding only a UTF-16LE byte order mark unless it exists.
// True when the file exists afterwards.
bool EnsureUnicodeSettingsFile(const std::wstring& path);

// WritePrivateProfileStringW after EnsureUnicodeSettingsFile; a null value
// deletes the key. Returns the platform's result.
bool WriteSettingsValue(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                        const wchar_t* value);

// GetPrivateProfileStringW with default "" into a buffer of bufferChars units,
// so longer values come back cut to bufferChars - 1.
std::wstring ReadSettingsValue(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                               size_t bufferChars);

#endif  // _WIN32
