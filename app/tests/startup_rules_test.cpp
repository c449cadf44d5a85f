#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/main_window.h"

namespace {

TEST(StartupRules, FolderOfPathCutsBeforeTheLastSeparator) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Quillfen\\Quillfen.exe", L"C:\\Program Files\\Quillfen"},
        {L"C:/tools/Quillfen.exe", L"C:/tools"},
        {L"C:\\mixed/dir\\Quillfen.exe", L"C:\\mixed/dir"},
        {L"Quillfen.exe", L"."},
        {L"", L"."},
        {L"\\Quillfen.exe", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

TEST(StartupRules, DataFolderIsLocalAppDataOnlyForAPackagedInstallation) {
    const std::wstring exe = L"C:\\apps\\Quillfen";
    const std::wstring local = L"C:\\Users\\ann\\AppData\\Local";
    const std::wstring tooLong(260, L'x');
    const std::wstring longest(259, L'x');
    const std::wstring empty;
    EXPECT_EQ(DataFolderFor(true, &local, exe), local + L"\\Quillfen");
    EXPECT_EQ(DataFolderFor(false, &local, exe), exe);
    EXPECT_EQ(DataFolderFor(true, nullptr, exe), exe);
    EXPECT_EQ(DataFolderFor(true, &empty, exe), exe);
    EXPECT_EQ(DataFolderFor(true, &tooLong, exe), exe);
    EXPECT_EQ(DataFolderFor(true, &longest, exe), longest + L"\\Quillfen");
}

TEST(StartupRules, WindowSizesScaleWithDpiAndStayInsideTheWorkArea) {
    struct Case {
        unsigned dpi;
        int workWidth, workHeight;
        WindowSize initial, minimum;
    };
    const Case cases[] = {
        {96, 1920, 1040, {1180, 800}, {760, 660}},
        {96, 1280, 720, {1180, 720}, {760, 660}},
        {144, 3840, 2100, {1770, 1200}, {1140, 990}},
        {144, 1600, 1000, {1600, 1000}, {1140, 990}},
        {120, 2560, 1400, {1475, 1000}, {950, 825}},
        {168, 4000, 3000, {2065, 1400}, {1330, 1155}},
        {96, 700, 500, {700, 500}, {700, 500}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InitialWindowSize(c.dpi, c.workWidth, c.workHeight), c.initial) << c.dpi << " " << c.workWidth;
        EXPECT_EQ(MinimumTrackSize(c.dpi, c.workWidth, c.workHeight), c.minimum) << c.dpi << " " << c.workWidth;
    }
}

}  // namespace

namespace {

TEST(StartupRules, WithoutPackageIdentityTheDataFolderIsTheExecutablesFolder) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring folder = ExecutableFolder();
    EXPECT_EQ(std::wstring(module).rfind(folder + L"\\", 0), 0u) << "the folder the program runs from";
    EXPECT_EQ(ResolveDataFolder(), folder);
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
        if (c.file && found) EXPECT_EQ(path, c.file) << c.full;
    }
}

}  // namespace
