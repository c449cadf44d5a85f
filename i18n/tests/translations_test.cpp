// Every translation that ships must load, declare its own code, and carry every
// text with exactly the placeholders the program fills in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "base/utf8.h"
#include "i18n/language_files.h"
#include "i18n/language_state.h"

namespace {

// The folder is found from the source directory compiled in as a macro, so the tests read the
// translations in the source tree, whatever the working directory.
std::filesystem::path ShippedLangFolder() {
    std::string root = QUILLFEN_SOURCE_DIR;
#ifdef _WIN32
    // Wine sees the Linux file system on drive Z:.
    if (!root.empty() && root[0] == '/') root = "Z:" + root;
#endif
    return std::filesystem::path(Utf8ToWide(root, Utf8Mode::Strict)) / L"lang";
}

// The "{name}" placeholders of a text, with repeats.
std::multiset<std::wstring> Placeholders(const std::wstring& text) {
    // A multiset lets a translation reorder placeholders but not drop or repeat one: "{zoom}
    // {zoomv}%" gives "{zoom}" and "{zoomv}", in either order.
    std::multiset<std::wstring> names;
    size_t open = text.find(L'{');
    while (open != std::wstring::npos) {
        const size_t close = text.find(L'}', open + 1);
        // An opening brace that is never closed ends the scan and counts as no placeholder.
        if (close == std::wstring::npos) break;
        // Both braces are kept: "{zoom}" at 0 closes at 5, so 6 characters are taken.
        names.insert(text.substr(open, close - open + 1));
        open = text.find(L'{', close + 1);
    }
    return names;
}

// Skips the first menu entry, which has no file of its own; both the folder check and the
// per-language tests below take their codes from here.
std::vector<std::wstring> TranslatedCodes() {
    return {std::begin(kLanguageMenuOrder) + 1, std::end(kLanguageMenuOrder)};
}

TEST(ShippedTranslations, FolderHoldsOneFilePerMenuLanguage) {
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(ShippedLangFolder())) {
        names.insert(entry.path().filename().wstring());
    }
    std::set<std::wstring> expected;
    for (const std::wstring& code : TranslatedCodes()) expected.insert(code + L".txt");
    // Equality works both ways: a menu language without a file fails, and so does a stray file in
    // the folder.
    EXPECT_EQ(names, expected);
}

// The loaded languages live in module-wide state, so it is reset around each test; otherwise the
// check for exactly one registered language would depend on what ran before.
class ShippedTranslation : public ::testing::TestWithParam<std::wstring> {
protected:
    void SetUp() override { ResetLocalization(); }
    void TearDown() override { ResetLocalization(); }
};

TEST_P(ShippedTranslation, LoadsCompleteWithTheEnglishPlaceholders) {
    const std::wstring code = GetParam();
    const std::filesystem::path path = ShippedLangFolder() / (code + L".txt");
    // A different default code shows that the file declares its own.
    ASSERT_TRUE(LoadLanguageFile(path.wstring(), L"file-name"));
    const LanguageRegistry& languages = ModuleLanguageState().languages;
    ASSERT_EQ(languages.size(), 1u);
    ASSERT_EQ(languages.begin()->first, code);
    const LanguageEntry& entry = languages.begin()->second;
    EXPECT_NE(entry.displayName, code);
    EXPECT_FALSE(entry.displayName.empty());

    for (const DefaultText& english : kDefaultTexts) {
        auto it = entry.texts.find(english.key);
        if (it == entry.texts.end()) {
            ADD_FAILURE() << "missing " << english.key;
            // Carries on after a missing key, so one run reports them all.
            continue;
        }
        EXPECT_FALSE(it->second.empty()) << english.key;
        EXPECT_EQ(Placeholders(it->second), Placeholders(std::wstring(english.text))) << english.key;
    }
    // The reverse direction: a key the program has no default text for, such as a misspelt one,
    // fails too.
    for (const auto& [key, text] : entry.texts) {
        EXPECT_NE(DefaultTextFor(key), nullptr) << "unknown key " << key;
    }
    // The status line finds the zoom link by this part of the formatted line.
    EXPECT_NE(entry.texts.at("status.format").find(L"{zoom} {zoomv}%"), std::wstring::npos);
    for (const char* key : {"status.noImage", "canvas.hint"}) {
        EXPECT_NE(entry.texts.at(key).find(L"Ctrl+O"), std::wstring::npos) << key;
    }
    EXPECT_NE(entry.texts.at("tooltip.autoRemove").find(L"(Ctrl+Enter)"), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(Lang, ShippedTranslation, ::testing::ValuesIn(TranslatedCodes()),
                         [](const ::testing::TestParamInfo<std::wstring>& info) {
                             std::string name = WideToUtf8(info.param);
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so a code like "pt-BR" becomes "pt_BR".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
