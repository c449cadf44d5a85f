#include "base/file_util.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <cwchar>

#include "base/file_util_internal.h"

namespace {

// The temporary names handed out most recently, for the console control
// handler: fixed buffers and a state per slot, so a slot being written is
// never read half done.
constexpr size_t kInFlightSlots = 1024;
struct InFlightSlot {
    std::atomic<int> state{0};  // 0 empty, 1 being written, 2 ready
    wchar_t path[MAX_PATH];
};
InFlightSlot gInFlight[kInFlightSlots];
std::atomic<size_t> gNextSlot{0};

}  // namespace

FILE* OpenFileWide(const std::wstring& path, const char* mode) {
    std::wstring wideMode;
    for (const char* m = mode; *m; ++m) wideMode += wchar_t(*m);
    FILE* f = nullptr;
    if (_wfopen_s(&f, path.c_str(), wideMode.c_str()) != 0) return nullptr;
    return f;
}

ScopedFile OpenRegularFileForReading(const std::wstring& path, ReadOpen& result) {
    result = ReadOpen::Failed;
    ScopedFile file(OpenFileWide(path, "rb"));
    if (!file) return nullptr;
    // A console, NUL or a pipe opens like a file but is no file on a disk.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        result = ReadOpen::NotRegular;
        return nullptr;
    }
    result = ReadOpen::Opened;
    return file;
}

bool RemoveFileWide(const std::wstring& path) { return _wremove(path.c_str()) == 0; }

bool ExistingFileRefusesWriting(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (attributes & FILE_ATTRIBUTE_READONLY) return true;
    // Opened for writing without truncating and closed again: denied access
    // or another program's lock shows here, and the content stays as it is.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_FILE_NOT_FOUND;
    CloseHandle(handle);
    return false;
}

int64_t OpenFileSize(FILE* file) {
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file);
    if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

bool FlushToDisk(FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

std::wstring ResolveWriteTarget(const std::wstring& target) { return target; }

bool PathEntryExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A target from the save dialog has at most MAX_PATH - 1 characters; the
// temporary file beside it must not need more.
size_t MaxTemporaryPathLength() { return MAX_PATH - 1; }

void RememberTemporaryPath(const std::wstring& path) {
    if (path.size() >= MAX_PATH) return;
    InFlightSlot& slot = gInFlight[gNextSlot.fetch_add(1) % kInFlightSlots];
    slot.state.store(1);
    std::wmemcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
}

void RemoveTemporaryFilesInFlight() {
    for (InFlightSlot& slot : gInFlight) {
        if (slot.state.load() == 2) DeleteFileW(slot.path);
    }
}

bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
