/*
 * Resolves a key to its text and fills in placeholders. StringTable::Lookup passes the shared
 * LanguageState to LookupText, and Format runs the result through FillPlaceholders. Texts are
 * returned as copies, so they stay valid when languages are reloaded.
 */
#include "i18n/string_table.h"

#include "i18n/language_state.h"

namespace {

using DefaultMap = std::map<std::string, std::wstring, std::less<>>;

const DefaultMap& DefaultMapInstance() {
    // Built once on first use; C++ makes this initialisation thread-safe.
    static const DefaultMap table = [] {
        DefaultMap map;
        for (const DefaultText& entry : kDefaultTexts) {
            // emplace keeps the first text if a key occurs twice.
            map.emplace(std::string(entry.key), std::wstring(entry.text));
        }
        return map;
    }();
    return table;
}

}  // namespace

LanguageState& ModuleLanguageState() {
    static LanguageState state;
    return state;
}

// The pointer leads into a table that is not changed once built, so callers may keep it while the
// program runs.
const std::wstring* DefaultTextFor(std::string_view key) {
    const DefaultMap& table = DefaultMapInstance();
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

std::wstring LookupText(const LanguageRegistry& languages, std::wstring_view currentLanguage,
                        std::string_view key) {
    // English is never looked up in the registry, so a file declaring "en" changes nothing.
    if (currentLanguage != L"en") {
        auto language = languages.find(currentLanguage);
        if (language != languages.end()) {
            auto text = language->second.texts.find(key);
            // Presence decides, not content: a text left empty in the file is returned empty
            // instead of falling back to English.
            if (text != language->second.texts.end()) {
                return text->second;
            }
        }
    }
    if (const std::wstring* english = DefaultTextFor(key)) {
        return *english;
    }
    std::wstring widened;
    widened.reserve(key.size());
    for (char c : key) {
        // Goes through unsigned char so that a byte above 127 is not sign-extended where char is
        // signed: 0xE9 becomes 0x00E9.
        widened.push_back(wchar_t(static_cast<unsigned char>(c)));
    }
    return widened;
}

std::wstring FillPlaceholders(std::wstring text, const std::vector<TextArg>& args) {
    for (const auto& [name, value] : args) {
        const std::wstring pattern = L"{" + name + L"}";
        size_t at = text.find(pattern);
        while (at != std::wstring::npos) {
            text.replace(at, pattern.size(), value);
            // Searching on behind the inserted value keeps a value that contains its own pattern
            // from looping: with {a} = "{a}{a}" found at 0, the search goes on at 6.
            at = text.find(pattern, at + value.size());
        }
    }
    return text;
}

namespace StringTable {

std::wstring Lookup(std::string_view key) {
    const LanguageState& state = ModuleLanguageState();
    return LookupText(state.languages, state.currentLanguage, key);
}

std::wstring Format(std::string_view key, const std::vector<TextArg>& args) {
    return FillPlaceholders(Lookup(key), args);
}

}  // namespace StringTable
