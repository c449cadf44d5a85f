#include "base/file_util.h"

#include <windows.h>
#include <io.h>

FILE* OpenFileWide(const std::wstring& path, const char* mode) {
    std::wstring wideMode;
    for (const char* m = mode; *m; ++m) wideMode += wchar_t(*m);
    FILE* f = nullptr;
    if (_wfopen_s(&f, path.c_str(), wideMode.c_str()) != 0) return nullptr;
    return f;
}

bool RemoveFileWide(const std::wstring& path) { return _wremove(path.c_str()) == 0; }

int64_t OpenFileSize(FILE* file) {
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file);
    if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

bool FlushToDisk(FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
