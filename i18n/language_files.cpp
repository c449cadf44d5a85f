/*
 * Turns translation text of "key = value" lines into registry entries and decides which language
 * can be used. Bytes pass through ParseLanguageText into a ParsedLanguage, which AddLanguage moves
 * into a registry under its code; listing and selection then read that registry. English can be
 * chosen without an entry. Functions that take a registry work on it alone, while
 * LoadLanguageFile, SetLanguage and the other functions without one share the state behind
 * ModuleLanguageState(). A language other than English must be loaded before SetLanguage accepts
 * it.
 */
#include "i18n/language_files.h"

#include <algorithm>

#include "base/utf8.h"
#include "i18n/language_state.h"

namespace {

// The carriage return counts too, because lines are split at \n only and a CRLF file leaves \r at
// each line's end.
bool IsTrimmed(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

// "fr|Français" gives code "fr" and name "Français"; without a bar the value serves as both. Later
// bars stay in the name. A value such as "|Name" leaves the code empty, which makes
// ParseLanguageText fail.
void ApplyLangLine(const std::wstring& value, ParsedLanguage& out) {
    const size_t bar = value.find(L'|');
    if (bar == std::wstring::npos) {
        out.code = value;
        out.entry.displayName = value;
    } else {
        out.code = TrimText(std::wstring_view(value).substr(0, bar));
        out.entry.displayName = TrimText(std::wstring_view(value).substr(bar + 1));
    }
}

// The first equals sign splits the line, so a value may contain more of them. Lines without one
// are skipped, and a repeated key keeps its last value.
void ParseLine(std::wstring_view rawLine, ParsedLanguage& out) {
    const std::wstring line = TrimText(rawLine);
    if (line.empty() || line[0] == L'#' || line[0] == L';') return;
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) return;
    const std::wstring_view view(line);
    std::string key = WideToUtf8(TrimText(view.substr(0, equals)));
    // Trimming comes before unescaping, so a \n or \t escape at either end of a value survives as
    // real whitespace.
    std::wstring value = UnescapeText(TrimText(view.substr(equals + 1)));
    if (key == "lang") {
        ApplyLangLine(value, out);
    } else {
        out.entry.texts.insert_or_assign(std::move(key), std::move(value));
    }
}

}  // namespace

std::wstring TrimText(std::wstring_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    while (end > begin && IsTrimmed(text[end - 1])) --end;
    return std::wstring(text.substr(begin, end - begin));
}

// Reads left to right and consumes an escape as a pair, so an escaped backslash followed by "n"
// gives a backslash and "n", not a line break.
std::wstring UnescapeText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c == L'\\' && i + 1 < text.size()) {
            const wchar_t next = text[i + 1];
            if (next == L'n' || next == L't' || next == L'\\') {
                out.push_back(next == L'n' ? L'\n' : next == L't' ? L'\t' : L'\\');
                i += 2;
                continue;
            }
        }
        // Unknown escapes and a final backslash are kept as written.
        out.push_back(c);
        ++i;
    }
    return out;
}

// Fails when the conversion yields no text, leaving out untouched, or when the code ends up empty,
// by which time out has been overwritten. A lang line overrides defaultCode.
bool ParseLanguageText(std::string_view bytes, std::wstring_view defaultCode, ParsedLanguage& out) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::wstring text = Utf8ToWide(bytes, Utf8Mode::Strict);
    if (text.empty()) return false;

    out.code = std::wstring(defaultCode);
    out.entry = LanguageEntry{};
    const std::wstring_view view(text);
    size_t start = 0;
    // start may equal the size, which gives text ending in a newline one last empty line that
    // ParseLine skips. The next start is size + 1 and ends the loop.
    while (start <= view.size()) {
        size_t end = view.find(L'\n', start);
        if (end == std::wstring_view::npos) end = view.size();
        ParseLine(view.substr(start, end - start), out);
        start = end + 1;
    }
    if (out.code.empty()) return false;
    if (out.entry.displayName.empty()) out.entry.displayName = out.code;
    return true;
}

// A code already present has its whole entry replaced; old and new texts are not merged.
void AddLanguage(LanguageRegistry& languages, ParsedLanguage&& parsed) {
    languages.insert_or_assign(std::move(parsed.code), std::move(parsed.entry));
}

bool IsLanguageFileName(std::wstring_view name) {
    // Keeps the subtraction below from wrapping on short names. A bare ".txt" passes.
    if (name.size() < 4) return false;
    constexpr std::wstring_view kExtension = L".txt";
    const std::wstring_view tail = name.substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(),
                      [](wchar_t a, wchar_t b) { return AsciiLower(a) == b; });
}

// Languages of the fixed menu order come first, if loaded, then the others in registry order.
// English always shows as "English", whatever an entry for "en" says.
std::vector<LanguageChoice> ListLanguagesIn(const LanguageRegistry& languages) {
    std::vector<LanguageChoice> list;
    const auto inFixedOrder = [](std::wstring_view code) {
        return std::find(std::begin(kLanguageMenuOrder), std::end(kLanguageMenuOrder), code) !=
               std::end(kLanguageMenuOrder);
    };
    for (std::wstring_view code : kLanguageMenuOrder) {
        if (code == L"en") {
            list.push_back({L"en", L"English"});
        } else if (auto it = languages.find(code); it != languages.end()) {
            list.push_back({it->first, it->second.displayName});
        }
    }
    for (const auto& [code, entry] : languages) {
        if (!inFixedOrder(code)) list.push_back({code, entry.displayName});
    }
    return list;
}

// A Windows language identifier holds the primary language in its low 10 bits and the sublanguage
// above them. 0x0404 splits into 4 and 1 and gives "zh-TW"; 0x0804 splits into 4 and 2 and gives
// "zh-CN".
std::wstring LanguageCodeForUiLanguage(uint16_t langId) {
    const unsigned primary = langId & 0x3FFu;
    const unsigned sublanguage = langId >> 10;
    switch (primary) {
        case 0x01: return L"ar";
        case 0x04: return sublanguage == 1 ? L"zh-TW" : L"zh-CN";  // only Taiwan reads traditional here
        case 0x07: return L"de";
        case 0x0A: return L"es";
        case 0x0C: return L"fr";
        case 0x10: return L"it";
        case 0x11: return L"ja";
        case 0x12: return L"ko";
        case 0x13: return L"nl";
        case 0x15: return L"pl";
        case 0x16: return L"pt-BR";
        case 0x19: return L"ru";
        case 0x1E: return L"th";
        case 0x1F: return L"tr";
        case 0x20: return L"ur";
        case 0x21: return L"id";
        case 0x29: return L"fa";
        case 0x2A: return L"vi";
        case 0x39: return L"hi";
        case 0x45: return L"bn";
        default: return L"en";
    }
}

bool IsSelectableLanguage(const LanguageRegistry& languages, std::wstring_view code) {
    return code == L"en" || languages.find(code) != languages.end();
}

// A saved code decides alone: if it is not selectable the result is English, and the detected code
// is not tried.
std::wstring ChooseStartLanguage(const LanguageRegistry& languages, std::wstring_view savedCode,
                                 std::wstring_view detectedCode) {
    const std::wstring_view code = savedCode.empty() ? detectedCode : savedCode;
    return IsSelectableLanguage(languages, code) ? std::wstring(code) : std::wstring(L"en");
}

// The shared registry changes only after both reading and parsing succeed.
bool LoadLanguageFile(const std::wstring& path, const std::wstring& defaultCode) {
    std::string bytes;
    if (!ReadLanguageFileBytes(path, bytes)) return false;
    ParsedLanguage parsed;
    if (!ParseLanguageText(bytes, defaultCode, parsed)) return false;
    AddLanguage(ModuleLanguageState().languages, std::move(parsed));
    return true;
}

// An unknown code returns false and leaves the current language as it was.
bool SetLanguage(const std::wstring& code) {
    LanguageState& state = ModuleLanguageState();
    if (!IsSelectableLanguage(state.languages, code)) return false;
    state.currentLanguage = code;
    return true;
}

std::wstring CurrentLanguage() { return ModuleLanguageState().currentLanguage; }

std::vector<LanguageChoice> ListLanguages() { return ListLanguagesIn(ModuleLanguageState().languages); }

// Replaces the whole state, so loaded translations go along with the current choice and must be
// loaded again.
void ResetLocalization() { ModuleLanguageState() = LanguageState{}; }
