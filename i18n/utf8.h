// UTF-8 to the program's wide text and back. On Windows wide text is UTF-16 and
// the platform converts it; elsewhere wchar_t holds one code point.
#pragma once

#include <string>
#include <string_view>

enum class Utf8Mode {
    Strict,   // any invalid sequence gives an empty result (translation files)
    Lenient,  // invalid sequences become U+FFFD (engine messages)
};

// Empty input gives an empty result in both modes.
std::wstring Utf8ToWide(std::string_view utf8, Utf8Mode mode);

// Unpaired surrogates come out as U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
