#include "app/profile_file.h"

#include <windows.h>

#include <vector>

bool EnsureUnicodeSettingsFile(const std::wstring& path) {
    if (path.empty()) return false;
    // CREATE_NEW never touches a file that is already there, even one made a moment ago.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    static const unsigned char kBom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    const bool ok = WriteFile(file, kBom, sizeof kBom, &written, nullptr) && written == sizeof kBom;
    CloseHandle(file);
    if (!ok) {
        // An empty file would be written in the ANSI code page again; better no file.
        DeleteFileW(path.c_str());
    }
    return ok;
}

bool WriteSettingsValue(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                        const wchar_t* value) {
    if (path.empty()) return false;
    EnsureUnicodeSettingsFile(path);
    return WritePrivateProfileStringW(section, key, value, path.c_str()) != FALSE;
}

std::wstring ReadSettingsValue(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                               size_t bufferChars) {
    if (path.empty() || bufferChars == 0 || bufferChars > 0x7FFFFFFF) return {};
    std::vector<wchar_t> buffer(bufferChars, L'\0');
    const DWORD length =
        GetPrivateProfileStringW(section, key, L"", buffer.data(), DWORD(bufferChars), path.c_str());
    return std::wstring(buffer.data(), length);
}
