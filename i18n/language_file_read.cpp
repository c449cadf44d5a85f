// Reading a language file where there is no Windows; language_files_win.cpp has the Windows form.
#ifndef _WIN32

#include <cstdio>
#include <memory>

#include "base/utf8.h"
#include "i18n/language_files.h"

// The caller's bytes change only on success, since the content is read into a local string and
// moved out at the end. An empty file succeeds with empty bytes.
bool ReadLanguageFileBytes(const std::wstring& path, std::string& bytes) {
    struct Closer {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    // Closes the file on each return path; unique_ptr does not call the closer for a null pointer.
    std::unique_ptr<FILE, Closer> file(std::fopen(WideToUtf8(path).c_str(), "rb"));
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    // Checked before the string is allocated, so an oversized file costs no memory. A size equal
    // to the limit passes.
    if (size < 0 || size_t(size) > kMaxLanguageFileBytes) return false;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
    std::string content(size_t(size), '\0');
    if (std::fread(content.data(), 1, content.size(), file.get()) != content.size()) return false;
    bytes = std::move(content);
    return true;
}

#endif  // !_WIN32
