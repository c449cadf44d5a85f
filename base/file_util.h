// Files by UTF-16 path on every system, and the one way the program replaces a
// file: write a temporary file beside the target, flush it to disk, then move
// it over the target in one step, so a failure at any point leaves the old
// file as it was. Windows and POSIX forms live in file_util_win.cpp and
// file_util_posix.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A C stdio stream by UTF-16 path with a stdio mode ("rb", "wb"): _wfopen_s on
// Windows, the UTF-8 form of the path elsewhere. Null on failure.
FILE* OpenFileWide(const std::wstring& path, const char* mode);

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

bool RemoveFileWide(const std::wstring& path);
// The byte count of an open regular file, or -1 when the stream cannot tell.
int64_t OpenFileSize(FILE* file);
// Flushes the stream and asks the system to put the data on disk.
bool FlushToDisk(FILE* file);

// Moves from over to in one step, replacing an existing file (MoveFileExW with
// replace and write-through on Windows, rename elsewhere).
bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to);
// A name beside target that no other save picks.
std::wstring TemporaryPathFor(const std::wstring& target);

// The whole content through a temporary file and ReplaceFileAtomically; on
// failure the temporary file is removed and an existing file is untouched.
bool WriteFileAtomically(const std::wstring& path, const void* data, size_t size);
