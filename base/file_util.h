// Files by UTF-16 path on every system, and the one way the program replaces a
// file: write a temporary file beside the target, flush it to disk, then move
// it over the target in one step, so a failure at any point leaves the old
// file as it was. Temporary files have short names of one pattern, so a name
// near the file system's limit still works and leftovers of a killed run can
// be recognised. Windows and POSIX forms live in file_util_win.cpp and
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

enum class ReadOpen { Opened, Failed, NotRegular };
// Opens an existing regular file for binary reading. A FIFO, pipe, socket or
// device is refused as NotRegular without blocking on it or reading from it;
// a folder or a missing file is Failed.
ScopedFile OpenRegularFileForReading(const std::wstring& path, ReadOpen& result);

bool RemoveFileWide(const std::wstring& path);
// True when path names an existing regular file that cannot be opened for
// writing (read-only, no permission, or held by another program without
// sharing). Opens nothing that could block (a FIFO is never opened) and
// changes nothing. False for a missing file.
bool ExistingFileRefusesWriting(const std::wstring& path);
// The byte count of an open regular file, or -1 when the stream cannot tell.
int64_t OpenFileSize(FILE* file);
// Flushes the stream and asks the system to put the data on disk.
bool FlushToDisk(FILE* file);

// Moves from over to in one step, replacing an existing file (MoveFileExW with
// replace and write-through on Windows, rename elsewhere). Elsewhere a
// replaced file's permission bits carry over, and a symbolic link to an
// existing file is written through: the file it points to is replaced.
bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to);
// A name no other save picks, in the folder the replace will write to (beside
// target, or beside the file a link target points to): "~qf", 3 to 8
// lowercase hex digits, ".tmp". On Windows the digits shrink so the path stays
// within the 259 characters a target may have. The name is also kept for
// RemoveTemporaryFilesInFlight.
std::wstring TemporaryPathFor(const std::wstring& target);
// True for a file name of TemporaryPathFor's pattern.
bool IsTemporaryFileName(const std::wstring& name);
// Removes regular files of the temporary pattern in folder that were last
// written more than minimumAgeSeconds ago: leftovers of a killed run. A file
// still being written is younger. Failures are ignored.
void RemoveStaleTemporaryFiles(const std::wstring& folder, int minimumAgeSeconds = 60);
// Removes the files of the most recent TemporaryPathFor names (up to 1024)
// that still exist: for a signal handler, so it allocates nothing and takes
// no lock. A name whose save finished was renamed or removed already.
void RemoveTemporaryFilesInFlight();

// The whole content through a temporary file and ReplaceFileAtomically; on
// failure the temporary file is removed and an existing file is untouched.
bool WriteFileAtomically(const std::wstring& path, const void* data, size_t size);
