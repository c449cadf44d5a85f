// Any bytes as a translation file: parsed, entered into a registry beside
// another language, listed for the menu and looked up.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ParsedLanguage parsed;
    if (!ParseLanguageText(bytes, L"xx", parsed)) return 0;
    if (parsed.code.empty()) std::abort();
    LanguageRegistry languages;
    ParsedLanguage other;
    if (!ParseLanguageText("lang = de|Deutsch\npanel.autoRemove = Entfernen\n", L"de", other)) std::abort();
    AddLanguage(languages, std::move(other));
    const std::wstring code = parsed.code;
    AddLanguage(languages, std::move(parsed));
    const auto list = ListLanguagesIn(languages);
    if (list.empty() || list[0].code != L"en") std::abort();
    if (!IsSelectableLanguage(languages, code)) std::abort();
    LookupText(languages, code, "panel.autoRemove");
    UnescapeText(TrimText(Utf8ToWide(bytes, Utf8Mode::Lenient)));
    return 0;
}
