// A private temporary folder for one test: named after the test with a random
// tail (test programs run side by side), and removed with everything in it
// when the test ends; and byte-exact writing and reading of the files in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8.h"

// The file system's form of a wide path: as it is on Windows, its UTF-8 bytes elsewhere.
inline std::filesystem::path FsPath(const std::wstring& path) {
#ifdef _WIN32
    return std::filesystem::path(path);
#else
    return std::filesystem::path(WideToUtf8Path(path));
#endif
}

class TempFolder {
public:
    TempFolder() {
        std::string name = "quillfen-";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
        name += std::to_string(std::random_device{}());
        for (char& c : name) {
            if (c == '/' || c == '\\') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // A test may have taken the write permission away from the folder or a file in it.
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (fs::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end; it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    // The folder, or name inside it, as the program's wide paths: native on
    // Windows (joined with a backslash), the UTF-8 bytes elsewhere.
    std::wstring Wide() const {
#ifdef _WIN32
        return path_.wstring();
#else
        return Utf8ToWidePath(path_.string());
#endif
    }
    std::wstring Wide(const std::wstring& name) const {
#ifdef _WIN32
        return Wide() + L"\\" + name;
#else
        return Wide() + L"/" + name;
#endif
    }
    // The names of the folder's entries.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
