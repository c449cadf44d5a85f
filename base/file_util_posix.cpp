#include "base/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/utf8.h"

FILE* OpenFileWide(const std::wstring& path, const char* mode) {
    return std::fopen(WideToUtf8Path(path).c_str(), mode);
}

bool RemoveFileWide(const std::wstring& path) { return std::remove(WideToUtf8Path(path).c_str()) == 0; }

int64_t OpenFileSize(FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return int64_t(info.st_size);
}

bool FlushToDisk(FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to) {
    return std::rename(WideToUtf8Path(from).c_str(), WideToUtf8Path(to).c_str()) == 0;
}
