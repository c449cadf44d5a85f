// The Windows paths: the lang folder through FindFirstFileW, the settings file
// through the private-profile functions, and the UTF-16 settings file.
#include <windows.h>

#include <gtest/gtest.h>

#include "i18n/language_files.h"
#include "i18n/profile_file.h"
#include "i18n/tests/test_files.h"

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    std::wstring Settings() const { return (folder.path() / L"Quillfen.ini").wstring(); }
    TempFolder folder;
};

TEST_F(SettingsFileTest, NewFileStartsAsUtf16AndKeepsUnicodeText) {
    const std::wstring name = L"\x65E5\x672C\x8A9E \x0639\x0631\x0628\x064A \x00C7\x0151 \U0001F600";
    EXPECT_TRUE(WriteSettingsValue(Settings(), L"settings", L"lang", name.c_str()));
    const std::string bytes = ReadBytes(Settings());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"lang", 64), name);

    // Later writes keep the encoding and the earlier keys.
    EXPECT_TRUE(WriteSettingsValue(Settings(), L"recent", L"recent0", L"C:\\\x0424\\a.png"));
    EXPECT_EQ(ReadSettingsValue(Settings(), L"recent", L"recent0", 260), L"C:\\\x0424\\a.png");
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"lang", 64), name);
    EXPECT_EQ(ReadBytes(Settings()).substr(0, 2), "\xFF\xFE");

    // A null value deletes the key.
    EXPECT_TRUE(WriteSettingsValue(Settings(), L"recent", L"recent0", nullptr));
    EXPECT_EQ(ReadSettingsValue(Settings(), L"recent", L"recent0", 260), L"");
}

TEST_F(SettingsFileTest, ExistingFileIsLeftAsItIs) {
    WriteBytes(folder.path() / L"Quillfen.ini", "[settings]\r\nlang=de\r\n");
    EXPECT_TRUE(EnsureUnicodeSettingsFile(Settings()));
    EXPECT_EQ(ReadBytes(Settings()), "[settings]\r\nlang=de\r\n");
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"lang", 64), L"de");
}

TEST_F(SettingsFileTest, ReadsAreCutToTheBuffer) {
    EXPECT_TRUE(WriteSettingsValue(Settings(), L"settings", L"lang", std::wstring(100, L'q').c_str()));
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"lang", 64), std::wstring(63, L'q'));
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"missing", 64), L"");
    EXPECT_EQ(ReadSettingsValue((folder.path() / L"none.ini").wstring(), L"settings", L"lang", 64), L"");
}

TEST_F(SettingsFileTest, UnwritableFolderFailsQuietly) {
    const std::wstring path = (folder.path() / L"no-such-folder" / L"Quillfen.ini").wstring();
    EXPECT_FALSE(EnsureUnicodeSettingsFile(path));
    EXPECT_FALSE(WriteSettingsValue(path, L"settings", L"lang", L"de"));
}

class InitLocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLocalization();
        program = folder.path() / L"Quill\x00E9 \x7A0B\x5E8F";
        lang = program / L"lang";
        std::filesystem::create_directories(lang);
        WriteBytes(lang / L"de.txt", "\xEF\xBB\xBFlang = de|Deutsch\r\npanel.size = Gr\xC3\xB6\xC3\x9F" "e\r\n");
        WriteBytes(lang / L"Fr.TXT", "panel.size = Taille\n");
        WriteBytes(lang / L"ja.txt", "lang = ja|\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\npanel.size = \xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA\n");
        WriteBytes(lang / L"\x4E2D\x6587.txt", "panel.size = \xE5\xA4\xA7\xE5\xB0\x8F\n");
        WriteBytes(lang / L"broken.txt", "lang = xx|Broken\npanel.size = \xFF\n");
        WriteBytes(lang / L"readme.md", "lang = md|Markdown\n");
        std::filesystem::create_directories(lang / L"folder.txt");
        settings = (folder.path() / L"Quillfen.ini").wstring();
    }
    void TearDown() override { ResetLocalization(); }
    void Init() { InitLocalization(program.wstring(), settings); }
    void SaveCode(const wchar_t* code) { ASSERT_TRUE(WriteSettingsValue(settings, L"settings", L"lang", code)); }

    TempFolder folder;
    std::filesystem::path program;
    std::filesystem::path lang;
    std::wstring settings;
};

TEST_F(InitLocalizationTest, LoadsTheFolderAndListsItInMenuOrder) {
    SaveCode(L"de");
    Init();
    std::vector<std::wstring> shown;
    for (const LanguageChoice& choice : ListLanguages()) shown.push_back(choice.code + L"=" + choice.displayName);
    const std::vector<std::wstring> expected = {L"en=English", L"ja=\x65E5\x672C\x8A9E", L"de=Deutsch",
                                                L"Fr=Fr", L"\x4E2D\x6587=\x4E2D\x6587"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(CurrentLanguage(), L"de");
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Gr\x00F6\x00DF" L"e");
    EXPECT_EQ(StringTable::Lookup("panel.feather"), L"Feather");
}

TEST_F(InitLocalizationTest, SavedCodeWithoutAFileGivesEnglish) {
    SaveCode(L"xx");
    Init();
    EXPECT_EQ(CurrentLanguage(), L"en");
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Size");
}

TEST_F(InitLocalizationTest, NothingSavedUsesTheSystemLanguageIfLoaded) {
    Init();
    const std::wstring detected = DetectUiLanguage();
    EXPECT_EQ(CurrentLanguage(), detected == L"de" || detected == L"ja" ? detected : L"en");
    EXPECT_FALSE(std::filesystem::exists(settings));  // reading never creates the file
}

TEST_F(InitLocalizationTest, MissingFolderLoadsNothing) {
    SaveCode(L"de");
    InitLocalization((folder.path() / L"elsewhere").wstring(), settings);
    EXPECT_EQ(ListLanguages().size(), 1u);
    EXPECT_EQ(CurrentLanguage(), L"en");
}

TEST_F(InitLocalizationTest, SetLanguageSavesOnlyLoadedCodes) {
    SaveCode(L"de");
    Init();
    EXPECT_FALSE(SetLanguage(L"fr"));  // Fr.TXT is "Fr", not "fr"
    EXPECT_FALSE(SetLanguage(L"xx"));
    EXPECT_EQ(CurrentLanguage(), L"de");
    EXPECT_EQ(ReadSettingsValue(settings, L"settings", L"lang", 64), L"de");

    EXPECT_TRUE(SetLanguage(L"Fr"));
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Taille");
    EXPECT_TRUE(SetLanguage(L"en"));
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"Size");
    EXPECT_EQ(ReadSettingsValue(settings, L"settings", L"lang", 64), L"en");
}

TEST_F(InitLocalizationTest, UnicodeCodeSurvivesARestart) {
    Init();
    ASSERT_TRUE(SetLanguage(L"\x4E2D\x6587"));
    EXPECT_EQ(ReadBytes(settings).substr(0, 2), "\xFF\xFE");
    ResetLocalization();
    Init();
    EXPECT_EQ(CurrentLanguage(), L"\x4E2D\x6587");
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"\x5927\x5C0F");
}

}  // namespace
