// The recent-files rules on plain lists, then on a real settings file through
// the platform's profile functions (under Wine when cross-built), the language
// choice kept in the same file, and the profile functions themselves.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/document_flows.h"
#include "app/profile_file.h"
#include "app/settings_file.h"
#include "engine/image_io.h"
#include "i18n/language_files.h"
#include "i18n/string_table.h"
#include "test_support/temp_folder.h"

namespace {

using List = std::vector<std::wstring>;

// Tests the recent-files list first as a plain rule on vectors, then through a real settings file
// in a temporary folder, and finally the functions that read and write that file. Opening a
// picture puts its path at the front of the list and rewrites the keys recent0 to recent9, while
// loading reads them back and closes gaps. A restart is imitated by a second AppState that shares
// only the settings path. The language choice lives in the same file under another section, so
// tests also check that neither write disturbs the other.
List Numbered(const wchar_t* stem, int count) {
    List list;
    for (int i = 0; i < count; ++i) list.push_back(std::wstring(stem) + std::to_wstring(i) + L".png");
    return list;
}

struct PushCase {
    const char* name;
    List before;
    std::wstring path;
    List after;
};

TEST(RecentListRule, PushTable) {
    List ten = Numbered(L"C:\\img\\f", 10);
    // The expected list is built independently of the rule: new path in front, last entry off,
    // still ten in total.
    List tenAfterNew = ten;
    tenAfterNew.insert(tenAfterNew.begin(), L"C:\\img\\new.png");
    tenAfterNew.pop_back();

    List withCat = Numbered(L"D:\\e", 10);
    // The match sits in the middle and differs only in case. Entries 0 to 3 move down one place, 5
    // to 9 keep theirs, and the new spelling replaces the old.
    withCat[4] = L"c:\\A\\cat.PNG";
    List catMoved = {L"C:\\a\\Cat.png", withCat[0], withCat[1], withCat[2], withCat[3],
                     withCat[5],        withCat[6], withCat[7], withCat[8], withCat[9]};

    const PushCase cases[] = {
        {"first open", {}, L"C:\\a.png", {L"C:\\a.png"}},
        {"eleventh file drops the oldest", ten, L"C:\\img\\new.png", tenAfterNew},
        {"case-insensitive match moves to the front in this open's case", withCat, L"C:\\a\\Cat.png", catMoved},
        {"reopening the newest keeps one entry", {L"C:\\X.png", L"C:\\y.png"}, L"c:\\x.png",
         {L"c:\\x.png", L"C:\\y.png"}},
        {"only the first of hand-made duplicates goes",
         {L"C:\\d.png", L"C:\\d.png", L"C:\\e.png"},
         L"C:\\d.png",
         {L"C:\\d.png", L"C:\\d.png", L"C:\\e.png"}},
        {"hand-made duplicate further down stays",
         {L"C:\\e.png", L"C:\\d.png", L"C:\\D.PNG"},
         L"C:\\d.png",
         {L"C:\\d.png", L"C:\\e.png", L"C:\\D.PNG"}},
        {"letters beyond ASCII fold too", {L"C:\\\x0424\x043E\x0442\x043E.png"}, L"C:\\\x0444\x041E\x0422\x043E.PNG",
         {L"C:\\\x0444\x041E\x0422\x043E.PNG"}},
        {"a longer path with the same start is another file", {L"C:\\a.png"}, L"C:\\a.png.bak",
         {L"C:\\a.png.bak", L"C:\\a.png"}},
    };
    for (const PushCase& c : cases) {
        List list = c.before;
        PushRecentFile(list, c.path);
        EXPECT_EQ(list, c.after) << c.name;
    }
}

TEST(RecentListRule, KeyNames) {
    EXPECT_EQ(RecentKeyName(0), L"recent0");
    EXPECT_EQ(RecentKeyName(9), L"recent9");
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<AppState>();
        app_->settingsPath = (folder_ / L"Quillfen.ini").wstring();
    }

    const std::wstring& Path() const { return app_->settingsPath; }

    // The keys of section recent as the file holds them, in file order.
    List RecentKeys() const {
        // Passing a null key name makes the function return all key names of the section, each
        // ended by a null and the list by one more. Hence the loop steps by the length plus one
        // and stops at an empty name.
        std::vector<wchar_t> buffer(4096, L'\0');
        DWORD length = GetPrivateProfileStringW(L"recent", nullptr, L"", buffer.data(), DWORD(buffer.size()),
                                                Path().c_str());
        List keys;
        for (const wchar_t* p = buffer.data(); p < buffer.data() + length && *p; p += wcslen(p) + 1) keys.push_back(p);
        return keys;
    }
    std::wstring Value(const wchar_t* section, const wchar_t* key) const {
        wchar_t buffer[1024] = {};
        GetPrivateProfileStringW(section, key, L"", buffer, 1024, Path().c_str());
        return buffer;
    }
    // Binary mode keeps the byte order mark and line ends as they are on disk, so tests can check
    // the encoding itself.
    std::string FileBytes() const {
        std::ifstream in(std::filesystem::path(Path()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Takes key, value, key, value and writes them straight through the system function. That
    // bypasses the list rules, so gaps, empty values and duplicates can be set up.
    void WriteHandMade(const List& keysAndValues) {
        for (size_t i = 0; i + 1 < keysAndValues.size(); i += 2)
            ASSERT_TRUE(WritePrivateProfileStringW(L"recent", keysAndValues[i].c_str(), keysAndValues[i + 1].c_str(),
                                                   Path().c_str()));
    }

    TempFolder temp_;
    // A reference into temp_, so it has to be declared after it: members are initialised in
    // declaration order.
    const std::filesystem::path& folder_ = temp_.path();
    std::unique_ptr<AppState> app_;
};

TEST_F(SettingsFileTest, MissingFileLoadsEmptyAndIsNotCreated) {
    // The stale entry shows that loading replaces the list even when there is no file to read.
    app_->recentFiles = {L"C:\\stale.png"};
    LoadRecentFiles(*app_);
    EXPECT_TRUE(app_->recentFiles.empty());
    EXPECT_FALSE(std::filesystem::exists(folder_ / L"Quillfen.ini")) << "nothing is written at start-up";
}

TEST_F(SettingsFileTest, GapsCloseUpAndTheRewriteDeletesTheRest) {
    // Keys 0 and 2 hold paths, 1 is missing and 7 is empty. An empty value counts as no entry, and
    // the two paths close up into a list of two.
    WriteHandMade({L"recent0", L"C:\\zero.png", L"recent2", L"C:\\two.png", L"recent7", L""});
    LoadRecentFiles(*app_);
    EXPECT_EQ(app_->recentFiles, (List{L"C:\\zero.png", L"C:\\two.png"}));

    AddRecentFile(*app_, L"C:\\new.png");
    List keys = RecentKeys();
    // Sorted because the check is about which keys exist, not where in the file they stand.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (List{L"recent0", L"recent1", L"recent2"})) << "recent3..9 deleted";
    EXPECT_EQ(Value(L"recent", L"recent0"), L"C:\\new.png");
    EXPECT_EQ(Value(L"recent", L"recent1"), L"C:\\zero.png");
    EXPECT_EQ(Value(L"recent", L"recent2"), L"C:\\two.png");
}

TEST_F(SettingsFileTest, ElevenOpensKeepTheTenLatest) {
    List opened = Numbered(L"C:\\photos\\shot", 11);
    for (const std::wstring& path : opened) AddRecentFile(*app_, path);
    // Paths 10 down to 1: newest first, with number 0 pushed out by the eleventh open.
    List expected(opened.rbegin(), opened.rbegin() + 10);
    EXPECT_EQ(app_->recentFiles, expected);
    EXPECT_EQ(ReadRecentList(Path()), expected);
    EXPECT_EQ(Value(L"recent", L"recent0"), opened[10]);
    EXPECT_EQ(FileBytes().find("shot0."), std::string::npos);
}

TEST_F(SettingsFileTest, CaseInsensitiveMoveAndHandMadeDuplicatesThroughTheFile) {
    WriteHandMade({L"recent0", L"C:\\dup.png", L"recent1", L"C:\\dup.png", L"recent2", L"c:\\A\\cat.PNG"});
    LoadRecentFiles(*app_);
    EXPECT_EQ(app_->recentFiles.size(), 3u) << "duplicates in the file stay duplicated";

    // The list goes from dup, dup, cat to Cat, dup, dup. Opening dup then removes only the first
    // of the pair and puts it in front, which gives dup, Cat, dup.
    AddRecentFile(*app_, L"C:\\a\\Cat.png");
    AddRecentFile(*app_, L"C:\\dup.png");
    LoadRecentFiles(*app_);
    EXPECT_EQ(app_->recentFiles, (List{L"C:\\dup.png", L"C:\\a\\Cat.png", L"C:\\dup.png"}));
}

TEST_F(SettingsFileTest, UnicodePathsSurviveARestart) {
    const std::wstring japanese = L"C:\\\x5199\x771F\\\x732B.png";           // a folder and file named in Japanese
    const std::wstring arabic = L"C:\\\x0635\x0648\x0631\\\x0642\x0637.jpg";  // and in Arabic
    AddRecentFile(*app_, japanese);
    AddRecentFile(*app_, arabic);

    std::string bytes = FileBytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE")) << "created as UTF-16LE";

    // Only the path is shared with the first AppState, so whatever the new one knows must come
    // from the file.
    AppState restarted;
    restarted.settingsPath = Path();
    LoadRecentFiles(restarted);
    EXPECT_EQ(restarted.recentFiles, (List{arabic, japanese}));
}

TEST_F(SettingsFileTest, AFileWithoutByteOrderMarkIsCarriedOverToUnicode) {
    // As the profile functions make a file, or a hand-written one: ANSI text, one accented letter.
    {
        // The inner block closes the stream before the file is read, so its content is complete on
        // disk.
        std::ofstream old(std::filesystem::path(Path()), std::ios::binary);
        old << "[settings]\r\nlang=de\r\n[recent]\r\nrecent0=C:\\caf\xE9.png\r\n";
    }
    LoadRecentFiles(*app_);
    ASSERT_EQ(app_->recentFiles.size(), 1u);
    // How the byte E9 reads depends on the ANSI code page of the system. The test therefore keeps
    // what was loaded and later expects the same text, without naming a particular letter.
    const std::wstring accented = app_->recentFiles[0];

    const std::wstring unicode = L"C:\\\x5199\x771F\\\x0642\x0637.png";
    AddRecentFile(*app_, unicode);
    EXPECT_EQ(FileBytes().substr(0, 2), std::string("\xFF\xFE"));
    EXPECT_EQ(ReadRecentList(Path()), (List{unicode, accented})) << "old text read as before, new text intact";
    EXPECT_EQ(Value(L"settings", L"lang"), L"de");
    // The carry-over went through a temporary file beside it; nothing else is left there.
    size_t entries = 0;
    // Walks the folder to show that the settings file is the only entry, so no temporary file is
    // left behind.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Path()).parent_path())) {
        EXPECT_EQ(entry.path().filename(), std::filesystem::path(Path()).filename());
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(SettingsFileTest, SwitchingTheThemeWritesNothing) {
    ToggleTheme(*app_);
    EXPECT_TRUE(app_->darkTheme);
    ToggleTheme(*app_);
    EXPECT_FALSE(std::filesystem::exists(folder_ / L"Quillfen.ini"));
}

TEST_F(SettingsFileTest, LanguageKeyIsLeftAlone) {
    ASSERT_TRUE(WritePrivateProfileStringW(L"settings", L"lang", L"pt-BR", Path().c_str()));
    AddRecentFile(*app_, L"C:\\a.png");
    EXPECT_EQ(Value(L"settings", L"lang"), L"pt-BR");
}

TEST_F(SettingsFileTest, LongPathsComeBackCutTo259Characters) {
    std::wstring longPath = L"C:\\" + std::wstring(300, L'x') + L".png";
    AddRecentFile(*app_, longPath);
    // The cut shows only after reloading. The path has 3 + 300 + 4 = 307 characters, and the read
    // returns 259, which is a 260-character buffer less its ending null.
    LoadRecentFiles(*app_);
    ASSERT_EQ(app_->recentFiles.size(), 1u);
    EXPECT_EQ(app_->recentFiles[0], longPath.substr(0, 259));
}

TEST_F(SettingsFileTest, UnwritableFolderKeepsTheListInMemory) {
    app_->settingsPath = (folder_ / L"no-such-folder" / L"Quillfen.ini").wstring();
    // The write fails because the folder does not exist, but the list in memory is still updated,
    // and the missing folder is not created.
    AddRecentFile(*app_, L"C:\\a.png");
    AddRecentFile(*app_, L"C:\\b.png");
    EXPECT_EQ(app_->recentFiles, (List{L"C:\\b.png", L"C:\\a.png"}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / L"no-such-folder"));
}

// The write moments through the open flow itself: a successful open writes the
// list, a failed one leaves the file as it was, and a picture in a folder
// named outside the ANSI code page opens again from the list after a restart.
TEST_F(SettingsFileTest, OpensWriteTheListAndFailedOpensWriteNothing) {
    // Both failing opens report through this function, so it must answer without showing a real
    // box.
    app_->messageBox = [](HWND, const std::wstring&, const std::wstring&, UINT) { return IDOK; };
    const std::filesystem::path folder = folder_ / L"\x5199\x771F \x0635\x0648\x0631";
    std::filesystem::create_directories(folder);
    const std::wstring picture = (folder / L"\x732B.png").wstring();
    RgbaImage image;
    image.width = 3;
    image.height = 2;
    // Six pixels of four bytes; the last is half transparent.
    image.pixels = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 128};
    std::string error;
    ASSERT_TRUE(SavePng(picture, image, error)) << error;

    WriteHandMade({L"recent0", L"C:\\old.png"});
    // Taken after the hand-made entry is written, so the comparison covers the whole file byte by
    // byte, not just the list.
    const std::string before = FileBytes();
    OpenImageFile(*app_, (folder_ / L"missing.png").wstring());
    std::filesystem::path broken = folder_ / L"broken.png";
    std::ofstream(broken, std::ios::binary) << "not a picture";
    OpenImageFile(*app_, broken.wstring());
    EXPECT_EQ(FileBytes(), before) << "failed opens write nothing";

    // Loads the hand-made entry into memory first. The write after a successful open puts out the
    // list in memory, so the old path would otherwise be lost.
    LoadRecentFiles(*app_);
    OpenImageFile(*app_, picture);
    ASSERT_EQ(app_->document.filePath, picture);
    EXPECT_EQ(ReadRecentList(Path()), (List{picture, L"C:\\old.png"}));

    AppState restarted;
    restarted.settingsPath = Path();
    std::vector<std::wstring> boxes;
    restarted.messageBox = [&](HWND, const std::wstring& text, const std::wstring&, UINT) {
        boxes.push_back(text);
        return IDOK;
    };
    LoadRecentFiles(restarted);
    ASSERT_EQ(restarted.recentFiles.size(), 2u);
    EXPECT_EQ(restarted.recentFiles[0], picture);
    // Index 0 is the newest entry. The empty box list proves that the path with Japanese and
    // Arabic folder names was found again.
    OpenRecentFile(restarted, 0);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : std::string(boxes[0].begin(), boxes[0].end()));
    EXPECT_EQ(restarted.document.filePath, picture);
    EXPECT_EQ(restarted.document.image.width, 3);
}

// The language choice: saved by the shell when the user picks one, read back at the next start.
TEST_F(SettingsFileTest, ALanguageChoiceIsSavedForLoadedCodesAndSurvivesARestart) {
    const std::filesystem::path program = folder_ / L"program";
    std::filesystem::create_directories(program / L"lang");
    // The language code is the file name without its extension, in the case used on disk: Fr here.
    // The extension matches in upper case too.
    WriteBytes(program / L"lang" / L"Fr.TXT", "panel.size = Taille\n");
    WriteBytes(program / L"lang" / L"\x4E2D\x6587.txt", "panel.size = \xE5\xA4\xA7\xE5\xB0\x8F\n");
    auto start = [&] { InitLocalization(program.wstring(), ReadLanguageChoice(Path())); };
    // Returns the list size when the code is unknown, which is the same out-of-range index that
    // SwitchLanguage ignores below.
    auto indexOf = [](const std::wstring& code) {
        const std::vector<LanguageChoice> languages = ListLanguages();
        for (size_t i = 0; i < languages.size(); ++i)
            if (languages[i].code == code) return i;
        return languages.size();
    };
    // The language tables are shared by the whole process, so the test clears them before it
    // starts and again at the end to leave nothing for other tests.
    ResetLocalization();
    start();
    EXPECT_FALSE(std::filesystem::exists(Path())) << "reading never creates the file";

    SwitchLanguage(*app_, indexOf(L"Fr"));
    EXPECT_EQ(CurrentLanguage(), L"Fr");
    EXPECT_EQ(Value(L"settings", L"lang"), L"Fr");
    SwitchLanguage(*app_, ListLanguages().size());  // no such entry
    EXPECT_EQ(Value(L"settings", L"lang"), L"Fr") << "the saved choice stays";
    SwitchLanguage(*app_, indexOf(L"en"));
    EXPECT_EQ(Value(L"settings", L"lang"), L"en");

    SwitchLanguage(*app_, indexOf(L"\x4E2D\x6587"));
    EXPECT_EQ(FileBytes().substr(0, 2), "\xFF\xFE");
    ResetLocalization();
    start();
    EXPECT_EQ(CurrentLanguage(), L"\x4E2D\x6587");
    // The six UTF-8 bytes written to the language file above decode to these two characters, so
    // the restart loaded the file and not just its code.
    EXPECT_EQ(StringTable::Lookup("panel.size"), L"\x5927\x5C0F");
    ResetLocalization();
}

class ProfileFileTest : public ::testing::Test {
protected:
    std::wstring Settings() const { return (folder.path() / L"Quillfen.ini").wstring(); }
    TempFolder folder;
};

TEST_F(ProfileFileTest, NewFileStartsAsUtf16AndKeepsUnicodeText) {
    // Mixes several scripts and ends with a character outside the 16-bit range, which UTF-16
    // stores as two units; both must come back.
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
    // Reading a deleted key gives an empty string, the same answer as for a key that never
    // existed.
    EXPECT_EQ(ReadSettingsValue(Settings(), L"recent", L"recent0", 260), L"");
}

TEST_F(ProfileFileTest, ExistingFileIsLeftAsItIs) {
    WriteBytes(folder.path() / L"Quillfen.ini", "[settings]\r\nlang=de\r\n");
    // Reports success and leaves this plain ASCII file byte for byte as it was, without adding a
    // byte order mark.
    EXPECT_TRUE(EnsureUnicodeSettingsFile(Settings()));
    EXPECT_EQ(ReadBytes(Settings()), "[settings]\r\nlang=de\r\n");
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"lang", 64), L"de");
}

TEST_F(ProfileFileTest, ReadsAreCutToTheBuffer) {
    EXPECT_TRUE(WriteSettingsValue(Settings(), L"settings", L"lang", std::wstring(100, L'q').c_str()));
    // The size argument counts the ending null, so 64 leaves room for 63 of the 100 characters.
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"lang", 64), std::wstring(63, L'q'));
    EXPECT_EQ(ReadSettingsValue(Settings(), L"settings", L"missing", 64), L"");
    EXPECT_EQ(ReadSettingsValue((folder.path() / L"none.ini").wstring(), L"settings", L"lang", 64), L"");
}

TEST_F(ProfileFileTest, UnwritableFolderFailsQuietly) {
    const std::wstring path = (folder.path() / L"no-such-folder" / L"Quillfen.ini").wstring();
    // Failure comes back as false and nothing is thrown, which lets callers carry on without a
    // settings file.
    EXPECT_FALSE(EnsureUnicodeSettingsFile(path));
    EXPECT_FALSE(WriteSettingsValue(path, L"settings", L"lang", L"de"));
}

}  // namespace
