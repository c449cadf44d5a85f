// The Windows paths: the lang folder through FindFirstFileW, and the choice
// of the start language from the saved code or the system's language.
#include <windows.h>

#include <gtest/gtest.h>

#include "i18n/language_files.h"
#include "test_support/temp_folder.h"

namespace {

// Builds a program folder with a mix of usable and unusable entries, which each test then loads
// through InitLocalization. The shared state is reset on both sides of a test.
class InitLocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLocalization();
        // Letters outside ASCII in the path show that it stays wide all the way to the file calls.
        program = folder.path() / L"Quill\x00E9 \x7A0B\x5E8F";
        lang = program / L"lang";
        std::filesystem::create_directories(lang);
        WriteBytes(lang / L"de.txt", "\xEF\xBB\xBFlang = de|Deutsch\r\npanel.size = Gr\xC3\xB6\xC3\x9F" "e\r\n");
        // Without a lang line the code is taken from the file name with its case, so this language
        // is "Fr".
        WriteBytes(lang / L"Fr.TXT", "panel.size = Taille\n");
        WriteBytes(lang / L"ja.txt", "lang = ja|\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\npanel.size = \xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA\n");
        WriteBytes(lang / L"\x4E2D\x6587.txt", "panel.size = \xE5\xA4\xA7\xE5\xB0\x8F\n");
        // 0xFF never occurs in UTF-8, so the whole file is dropped and "xx" is not loaded.
        WriteBytes(lang / L"broken.txt", "lang = xx|Broken\npanel.size = \xFF\n");
        WriteBytes(lang / L"readme.md", "lang = md|Markdown\n");
        // A folder with a matching name, which the attribute check in InitLocalization has to
        // skip.
        std::filesystem::create_directories(lang / L"folder.txt");
    }
    void TearDown() override { ResetLocalization(); }
    void Init(const wchar_t* savedCode) { InitLocalization(program.wstring(), savedCode); }

    TempFolder folder;
    std::filesystem::path program;
    std::filesystem::path lang;
};

TEST_F(InitLocalizationTest, LoadsTheFolderAndListsItInMenuOrder) {
    Init(L"de");
    std::vector<std::wstring> shown;
    for (const LanguageChoice& choice : ListLanguages()) shown.push_back(choice.code + L"=" + choice.displayName);
    // ja and de follow the menu's order. "Fr" and the Chinese name are not in it and come last by
    // code unit, 0x46 before 0x4E2D.
    const std::vector<std::wstring> expected = {L"en=English", L"ja=\x65E5\x672C\x8A9E", L"de=Deutsch",
                                                L"Fr=Fr", L"\x4E2D\x6587=\x4E2D\x6587"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(CurrentLanguage(), L"de");
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Gr\x00F6\x00DF" L"e");
    EXPECT_EQ(StringTable::Lookup("panel.feather"), L"Feather");
}

TEST_F(InitLocalizationTest, SavedCodeWithoutAFileGivesEnglish) {
    Init(L"xx");
    EXPECT_EQ(CurrentLanguage(), L"en");
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Size");
}

TEST_F(InitLocalizationTest, NothingSavedUsesTheSystemLanguageIfLoaded) {
    Init(L"");
    // The expectation is built from the machine's own language, so the test holds on any system.
    // Only de and ja can match: a French system gives "fr", which is not the loaded "Fr".
    const std::wstring detected = DetectUiLanguage();
    EXPECT_EQ(CurrentLanguage(), detected == L"de" || detected == L"ja" ? detected : L"en");
}

TEST_F(InitLocalizationTest, MissingFolderLoadsNothing) {
    // The search finds no such folder, so the loop is skipped and the saved "de" is not
    // selectable.
    InitLocalization((folder.path() / L"elsewhere").wstring(), L"de");
    EXPECT_EQ(ListLanguages().size(), 1u);
    EXPECT_EQ(CurrentLanguage(), L"en");
}

TEST_F(InitLocalizationTest, SetLanguageTakesOnlyLoadedCodes) {
    Init(L"de");
    EXPECT_FALSE(SetLanguage(L"fr"));  // Fr.TXT is "Fr", not "fr"
    EXPECT_FALSE(SetLanguage(L"xx"));
    // Both refusals must leave the language chosen at start-up in place.
    EXPECT_EQ(CurrentLanguage(), L"de");

    EXPECT_TRUE(SetLanguage(L"Fr"));
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Taille");
    EXPECT_TRUE(SetLanguage(L"en"));
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Size");
    EXPECT_TRUE(SetLanguage(L"\x4E2D\x6587"));
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"\x5927\x5C0F");
}

}  // namespace
