// The one atomic file replace: the content arrives whole or not at all, and
// nothing is left beside the target either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/file_util.h"
#include "base/utf8.h"
#include "test_support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
protected:
    std::wstring Wide(const std::wstring& name) const { return folder_.Wide(name); }
    std::string Read(const std::wstring& path) const {
        std::ifstream in(FsPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t EntryCount() const { return folder_.Names().size(); }
    TempFolder folder_;
};

TEST_F(FileUtilTest, WriteFileAtomicallyReplacesTheWholeContent) {
    const std::wstring path = Wide(L"settings \u00e9\u753b.ini");
    ASSERT_TRUE(WriteFileAtomically(path, "first version", 13));
    EXPECT_EQ(Read(path), "first version");
    ASSERT_TRUE(WriteFileAtomically(path, "2nd", 3));
    EXPECT_EQ(Read(path), "2nd");
    ASSERT_TRUE(WriteFileAtomically(path, nullptr, 0));
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(EntryCount(), 1u) << "no temporary file is left beside the target";
}

TEST_F(FileUtilTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
    const std::wstring path = Wide(L"kept.ini");
    ASSERT_TRUE(WriteFileAtomically(path, "old", 3));
    // A target that is a folder cannot be replaced by a file.
    const std::wstring folder = Wide(L"a folder");
    fs::create_directories(FsPath(folder));
    EXPECT_FALSE(WriteFileAtomically(folder, "new", 3));
    EXPECT_TRUE(fs::is_directory(FsPath(folder)));
    EXPECT_FALSE(WriteFileAtomically(Wide(L"missing folder/x.ini"), "new", 3));
    EXPECT_FALSE(WriteFileAtomically(L"", "new", 3));
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(EntryCount(), 2u) << "only the file and the folder";
}

TEST(TemporaryPath, IsAShortNameBesideTheTargetThatNeverRepeats) {
    // The name does not grow with the target's: a name near the file
    // system's limit still gets a temporary file.
    const std::wstring target = L"folder/" + std::wstring(250, L'n') + L".png";
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        const std::wstring path = TemporaryPathFor(target);
        ASSERT_EQ(path.rfind(L"folder/", 0), 0u);
        const std::wstring name = path.substr(7);
        EXPECT_TRUE(IsTemporaryFileName(name)) << WideToUtf8Path(name);
        EXPECT_LE(name.size(), 15u);
        EXPECT_TRUE(seen.insert(path).second) << "repeated";
    }
    for (const wchar_t* name : {L"~qf123.tmp", L"~qf0123abcd.tmp"}) EXPECT_TRUE(IsTemporaryFileName(name)) << name;
    for (const wchar_t* name : {L"~qf12.tmp", L"~qf0123abcde.tmp", L"~qf12G4.tmp", L"~qfABCD.tmp", L"qf1234.tmp",
                                L"~qf1234.tmp.png", L"photo.png.0123abcd.tmp"})
        EXPECT_FALSE(IsTemporaryFileName(name)) << name;
}

TEST_F(FileUtilTest, StaleTemporaryFilesGoOthersStay) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (const wchar_t* name : {L"~qf00ff00ff.tmp", L"~qf123.tmp", L"~qfabcdef01.tmp", L"keep.tmp"}) {
        std::ofstream(FsPath(Wide(name))) << "x";
        if (std::wstring(name) != L"~qfabcdef01.tmp") fs::last_write_time(FsPath(Wide(name)), old);
    }
    fs::create_directories(FsPath(Wide(L"~qf11111111.tmp")));  // a folder of that name is not ours
    RemoveStaleTemporaryFiles(Wide(L""));
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) names.insert(entry.path().filename().wstring());
    EXPECT_EQ(names, (std::set<std::wstring>{L"~qfabcdef01.tmp", L"keep.tmp", L"~qf11111111.tmp"}));
}

#ifdef _WIN32
TEST_F(FileUtilTest, ATargetOf250CharactersKeepsItsTemporaryWithinThePathLimit) {
    // Folders deep enough that "a.png" in them makes a path of 250 characters,
    // as the save dialog accepts (the limit is 259).
    std::wstring folder = Wide(L"");
    while (245 - folder.size() > 42) folder += std::wstring(40, L'd') + L"\\";
    folder += std::wstring(245 - folder.size() - 1, L'e') + L"\\";
    ASSERT_EQ(folder.size(), 245u);
    fs::create_directories(FsPath(folder));
    const std::wstring target = folder + L"a.png";
    const std::wstring temporary = TemporaryPathFor(target);
    EXPECT_LE(temporary.size(), 259u);
    EXPECT_TRUE(IsTemporaryFileName(temporary.substr(folder.size())));
    EXPECT_TRUE(WriteFileAtomically(target, "content", 7));
    EXPECT_EQ(Read(target), "content");
}
#endif

}  // namespace
