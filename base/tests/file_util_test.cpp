// The one atomic file replace: the content arrives whole or not at all, and
// nothing is left beside the target either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

TEST(TemporaryPath, IsBesideTheTargetAndNeverRepeats) {
    const std::wstring target = L"folder/photo-nobg.png";
    const std::wstring a = TemporaryPathFor(target), b = TemporaryPathFor(target);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(L"folder/", 0), 0u);
}

}  // namespace
