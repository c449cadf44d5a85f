#include "base/file_util.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/file_util_internal.h"
#include "base/utf8.h"

namespace {

// The temporary names handed out most recently, for a signal handler: fixed
// buffers (no allocation) and a state per slot, so a slot being written is
// never read half done.
constexpr size_t kInFlightSlots = 1024;
struct InFlightSlot {
    std::atomic<int> state{0};  // 0 empty, 1 being written, 2 ready
    char path[PATH_MAX];
};
InFlightSlot gInFlight[kInFlightSlots];
std::atomic<size_t> gNextSlot{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

}  // namespace

FILE* OpenFileWide(const std::wstring& path, const char* mode) {
    return std::fopen(WideToUtf8Path(path).c_str(), mode);
}

bool ExistingFileRefusesWriting(const std::wstring& path) {
    struct stat info;
    const std::string name = WideToUtf8Path(path);
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(name.c_str(), W_OK) != 0;
}

ScopedFile OpenRegularFileForReading(const std::wstring& path, ReadOpen& result) {
    result = ReadOpen::Failed;
    // Non-blocking, so opening a FIFO without a writer returns at once; the
    // type is then read from the open file itself, not from the name.
    const int fd = ::open(WideToUtf8Path(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A FIFO or socket may also refuse the open itself.
        struct stat info;
        if (::stat(WideToUtf8Path(path).c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            result = ReadOpen::NotRegular;
        return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result = ReadOpen::NotRegular;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    result = ReadOpen::Opened;
    return ScopedFile(file);
}

bool RemoveFileWide(const std::wstring& path) { return std::remove(WideToUtf8Path(path).c_str()) == 0; }

int64_t OpenFileSize(FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return int64_t(info.st_size);
}

bool FlushToDisk(FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

std::wstring ResolveWriteTarget(const std::wstring& target) {
    const std::string native = WideToUtf8Path(target);
    struct stat link, info;
    if (::lstat(native.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
    // A dangling link is replaced itself; a link to a file writes that file.
    if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return target;
    char* real = ::realpath(native.c_str(), nullptr);
    if (!real) return target;
    std::wstring resolved = Utf8ToWidePath(real);
    ::free(real);
    return resolved;
}

bool PathEntryExists(const std::wstring& path) {
    struct stat info;
    return ::lstat(WideToUtf8Path(path).c_str(), &info) == 0;
}

size_t MaxTemporaryPathLength() { return 0; }

void RememberTemporaryPath(const std::wstring& path) {
    const std::string native = WideToUtf8Path(path);
    if (native.size() >= PATH_MAX) return;
    InFlightSlot& slot = gInFlight[gNextSlot.fetch_add(1) % kInFlightSlots];
    slot.state.store(1);
    std::memcpy(slot.path, native.c_str(), native.size() + 1);
    slot.state.store(2);
}

void RemoveTemporaryFilesInFlight() {
    for (InFlightSlot& slot : gInFlight) {
        if (slot.state.load() == 2) ::unlink(slot.path);
    }
}

bool ReplaceFileAtomically(const std::wstring& from, const std::wstring& to) {
    const std::string source = WideToUtf8Path(from);
    const std::string target = WideToUtf8Path(ResolveWriteTarget(to));
    // The new file takes the permission bits of the one it replaces; a new
    // target keeps those the process's umask gave the temporary file.
    struct stat info;
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(source.c_str(), info.st_mode & 0777);
    return std::rename(source.c_str(), target.c_str()) == 0;
}
