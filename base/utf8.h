// UTF-8 and the program's wide text: UTF-16 on Windows, one code point per
// wchar_t elsewhere. One codec with two contracts:
// - text (translation files, engine messages, status lines): Utf8ToWide is
//   strict (any invalid sequence gives an empty result) or lenient (each
//   invalid sequence becomes U+FFFD); WideToUtf8 turns unpaired surrogates
//   into U+FFFD. Empty input gives an empty result.
// - paths: WideToUtf8Path and Utf8ToWidePath round-trip every name a file
//   system can hold: a lone surrogate of a Windows name keeps its three-byte
//   form, and a byte of a Linux name that is not UTF-8 travels as
//   U+DC80..U+DCFF and comes back as that byte.
#pragma once

#include <string>
#include <string_view>

enum class Utf8Mode {
    Strict,   // any invalid sequence gives an empty result (translation files)
    Lenient,  // invalid sequences become U+FFFD (engine messages)
};

std::wstring Utf8ToWide(std::string_view utf8, Utf8Mode mode);
std::string WideToUtf8(std::wstring_view wide);

std::string WideToUtf8Path(std::wstring_view path);
std::wstring Utf8ToWidePath(std::string_view path);
