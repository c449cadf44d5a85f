// The module-wide language state behind StringTable::Lookup: the loaded
// languages and the one in use. Main thread only; the language functions of
// i18n/language_files.h keep currentLanguage "en" or a loaded code.
#pragma once

#include <string>

#include "i18n/string_table.h"

struct LanguageState {
    LanguageRegistry languages;
    std::wstring currentLanguage = L"en";
};

LanguageState& ModuleLanguageState();
