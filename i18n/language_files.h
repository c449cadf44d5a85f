// Translation files and the choice of language. A file is UTF-8 text of
// "key = value" lines (# and ; start comments) in the lang folder beside the
// program; "lang = code|Name" names its language. Every failure is silent and
// costs only the file concerned. The parsing and the rules are plain functions;
// the module-wide ones below keep the state StringTable::Lookup reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/string_table.h"

// Larger files are ignored; exactly this many bytes is still read.
constexpr size_t kMaxLanguageFileBytes = 1048576;

// The Language menu's order; English is built in and always first.
inline constexpr std::wstring_view kLanguageMenuOrder[] = {
    L"en", L"ja", L"ko", L"zh-CN", L"zh-TW", L"de", L"fr", L"es", L"pt-BR", L"ru", L"it",
    L"tr", L"vi", L"hi", L"id",    L"ur",    L"ar", L"bn", L"fa", L"pl",    L"nl", L"th",
};

struct LanguageChoice {
    std::wstring code;
    std::wstring displayName;
};

struct ParsedLanguage {
    std::wstring code;
    LanguageEntry entry;
};

// Removes spaces, tabs, carriage returns and line feeds from both ends.
std::wstring TrimText(std::wstring_view text);

// \n gives a line feed, \t a tab, \\ one backslash; any other backslash stays.
std::wstring UnescapeText(std::wstring_view text);

// Parses a file's bytes (an optional UTF-8 byte order mark is dropped). False,
// with out unspecified, for invalid UTF-8, an empty text or an empty code.
bool ParseLanguageText(std::string_view bytes, std::wstring_view defaultCode, ParsedLanguage& out);

// Enters a parsed language, replacing the whole entry of a code already there.
void AddLanguage(LanguageRegistry& languages, ParsedLanguage&& parsed);

// A directory entry named like "de.txt" (more than 3 characters, ".txt" in any case).
bool IsLanguageFileName(std::wstring_view name);

// English, then the loaded languages of kLanguageMenuOrder, then any other
// loaded code in registry order. A loaded "en" is never listed twice.
std::vector<LanguageChoice> ListLanguagesIn(const LanguageRegistry& languages);

// The code for a Windows UI language id (primary language in the low 10 bits).
std::wstring LanguageCodeForUiLanguage(uint16_t langId);

// "en" or a loaded code: the only values the current language may take.
bool IsSelectableLanguage(const LanguageRegistry& languages, std::wstring_view code);

// The language to start with: the saved code, or when none is saved the
// detected one; either is used only if selectable, else English.
std::wstring ChooseStartLanguage(const LanguageRegistry& languages, std::wstring_view savedCode,
                                 std::wstring_view detectedCode);

// Reads a whole file of at most kMaxLanguageFileBytes. False if it cannot be
// opened, its size cannot be read, it is too large or a read comes up short.
bool ReadLanguageFileBytes(const std::wstring& path, std::string& bytes);

// Module-wide state (main thread only).

// Reads a file and enters it into the loaded languages; false leaves them unchanged.
// defaultCode is the file name without its extension.
bool LoadLanguageFile(const std::wstring& path, const std::wstring& defaultCode);
// Makes a loaded code (or "en") current; false changes nothing. Keeping the
// choice for the next start is the caller's business.
bool SetLanguage(const std::wstring& code);
std::wstring CurrentLanguage();
std::vector<LanguageChoice> ListLanguages();
// Back to English with nothing loaded.
void ResetLocalization();

#ifdef _WIN32
// Loads every language file of programDirectory\lang and selects savedCode
// (the choice the program kept, empty for none), else the Windows UI
// language, else English. Called once at start-up, before any window exists.
void InitLocalization(const std::wstring& programDirectory, const std::wstring& savedCode);

// The code for the user's Windows UI language; "en" for one without a translation.
std::wstring DetectUiLanguage();
#endif
