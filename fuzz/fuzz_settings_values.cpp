// The portable rules applied to what the settings file holds: the saved
// language code (any text a hand-edited file may carry) and the detected one
// choose the start language from the loaded translations. The input is split
// at zero bytes into the saved code, the detected code and a translation file.
// (The settings file itself is read with the Windows profile functions, and
// its byte-order-mark and recent-list rules live in the Windows shell, so no
// native target reaches them.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "i18n/language_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    auto next = [&] {
        const size_t end = rest.find('\0');
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return part;
    };
    const std::wstring saved = Utf8ToWide(next(), Utf8Mode::Lenient);
    const std::wstring detected = Utf8ToWide(next(), Utf8Mode::Lenient);
    LanguageRegistry languages;
    ParsedLanguage parsed;
    if (ParseLanguageText(rest, L"fr", parsed)) AddLanguage(languages, std::move(parsed));
    const std::wstring start = ChooseStartLanguage(languages, saved, detected);
    if (start != L"en" && !IsSelectableLanguage(languages, start)) std::abort();
    if (start != L"en" && start != saved && start != detected) std::abort();
    return 0;
}
