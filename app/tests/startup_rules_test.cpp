// The start-up rules that ask the system: the executable's folder and the command line.
#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/main_window.h"

namespace {

TEST(StartupRules, WithoutPackageIdentityTheDataFolderIsTheExecutablesFolder) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring folder = ExecutableFolder();
    EXPECT_EQ(std::wstring(module).rfind(folder + L"\\", 0), 0u) << "the folder the program runs from";
    EXPECT_EQ(ResolveDataFolder(), folder);
}

// The program's manifest (linked into this test program too) lets paths
// beyond 260 characters through where the system allows them.
TEST(StartupRules, TheManifestDeclaresLongPathAwareness) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    const char* text = static_cast<const char*>(LockResource(loaded));
    const std::string manifest(text, SizeofResource(nullptr, found));
    const size_t at = manifest.find("<longPathAware");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(manifest.find(">true</longPathAware>", at), std::string::npos);
}

}  // namespace

namespace {

TEST(StartupRules, OnlyTheFirstCommandLineArgumentIsOpened) {
    struct Case {
        const wchar_t* tail;
        const wchar_t* full;
        const wchar_t* file;  // null: nothing to open
    };
    const Case cases[] = {
        {L"", L"\"C:\\Quillfen\\Quillfen.exe\"", nullptr},
        {L"photo.png", L"Quillfen.exe photo.png", L"photo.png"},
        {L"a.png b.png", L"Quillfen.exe a.png b.png", L"a.png"},
        {L"\"C:\\my photos\\mug shot.jpg\" extra.png",
         L"\"C:\\Program Files\\Quillfen.exe\" \"C:\\my photos\\mug shot.jpg\" extra.png",
         L"C:\\my photos\\mug shot.jpg"},
        {L"\"\"", L"Quillfen.exe \"\"", nullptr},
    };
    for (const Case& c : cases) {
        std::wstring path;
        bool found = CommandLineFile(c.tail, c.full, path);
        EXPECT_EQ(found, c.file != nullptr) << c.full;
        if (c.file && found) {
            EXPECT_EQ(path, c.file) << c.full;
        }
    }
}

}  // namespace
