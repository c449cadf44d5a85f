/*
 * Asks Win32 for the converted length, then fills a string of that size; failure in either call
 * gives an empty result, like empty input.
 */
#include "base/utf8.h"

#include <windows.h>

#include <climits>

std::wstring Utf8ToWide(std::string_view utf8, Utf8Mode mode) {
    // The API takes int lengths and fails on 0.
    if (utf8.empty() || utf8.size() > size_t(INT_MAX)) return {};
    // With the flag, invalid bytes make the sizing call return 0, hence the empty strict result.
    const DWORD flags = mode == Utf8Mode::Strict ? MB_ERR_INVALID_CHARS : 0;
    const int length = int(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(size_t(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, out.data(), needed) != needed) {
        return {};
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > size_t(INT_MAX)) return {};
    const int length = int(wide.size());
    // CP_UTF8 requires both default-character arguments to be null, or the call fails.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(size_t(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), needed, nullptr, nullptr) !=
        needed) {
        return {};
    }
    return out;
}
