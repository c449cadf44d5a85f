/*
 * Replaces a file by writing the content under a fresh temporary name, flushing and closing it,
 * then moving it over the target. The code that makes names and the code that recognises them
 * share the prefix, suffix and digit constants, so a sweep of a folder finds what an earlier run
 * left.
 */
#include "base/file_util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/file_util_internal.h"
#include "base/utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kTemporaryPrefix[] = L"~qf";
constexpr wchar_t kTemporarySuffix[] = L".tmp";
// Lengths of the two literals above without their terminators; change them together.
constexpr size_t kPrefixLength = 3;
constexpr size_t kSuffixLength = 4;
constexpr size_t kMinHexDigits = 3;
constexpr size_t kMaxHexDigits = 8;

fs::path FileSystemPath(const std::wstring& path) {
#ifdef _WIN32
    return fs::path(path);
#else
    return fs::path(WideToUtf8Path(path));
#endif
}

// Index just past the last separator of either kind: 7 for "folder/a.png", 0 for a bare name,
// whose folder part is then empty.
size_t NameStart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

}  // namespace

std::wstring TemporaryPathFor(const std::wstring& target) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t tag = [] {
        uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device rd;
            t ^= (uint64_t(rd()) << 32) ^ rd();
        } catch (...) {
            // The clock alone is unique enough for one machine.
        }
        return t;
    }();
    // The folder is that of the resolved target: a rename is one step only within a file system,
    // and a link may lead into another.
    const std::wstring written = ResolveWriteTarget(target);
    const std::wstring folder = written.substr(0, NameStart(written));
    // A short name of its own rather than the target's name plus a suffix:
    // a target name near the file system's limit must still get one.
    size_t digits = kMaxHexDigits;
    if (const size_t limit = MaxTemporaryPathLength()) {
        const size_t fixed = folder.size() + kPrefixLength + kSuffixLength;
        // Guards the unsigned subtraction. With a limit of 259 and a folder of 245 characters,
        // fixed is 252 and room is 7, so the name gets seven digits.
        const size_t room = limit > fixed ? limit - fixed : 0;
        digits = std::clamp(room, kMinHexDigits, kMaxHexDigits);
    }
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring path;
    // Successive counters give distinct names; a name already taken (another
    // process, a leftover) is passed over.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The multiplier is odd, so the low bits that reach the name differ between successive
        // counters too: with 8 digits a name comes round again only after 2^32 steps.
        const uint64_t n = tag ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        path = folder + kTemporaryPrefix;
        for (size_t i = 0; i < digits; ++i) path += kHex[(n >> (i * 4)) & 15];
        path += kTemporarySuffix;
        if (!PathEntryExists(path)) break;
    }
    // Recorded before the caller can create the file, so RemoveTemporaryFilesInFlight knows the
    // name from the start.
    RememberTemporaryPath(path);
    return path;
}

bool IsTemporaryFileName(const std::wstring& name) {
    // Limits the name to 10 to 15 characters first, so the compares and size subtractions below
    // stay in range.
    if (name.size() < kPrefixLength + kMinHexDigits + kSuffixLength ||
        name.size() > kPrefixLength + kMaxHexDigits + kSuffixLength)
        return false;
    if (name.compare(0, kPrefixLength, kTemporaryPrefix) != 0) return false;
    if (name.compare(name.size() - kSuffixLength, kSuffixLength, kTemporarySuffix) != 0) return false;
    for (size_t i = kPrefixLength; i < name.size() - kSuffixLength; ++i) {
        const wchar_t c = name[i];
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    }
    return true;
}

void RemoveStaleTemporaryFiles(const std::wstring& folder, int minimumAgeSeconds) {
    std::error_code ec;
    const fs::path where = FileSystemPath(folder.empty() ? std::wstring(L".") : folder);
    fs::directory_iterator it(where, ec), end;
    if (ec) return;
    const auto oldest = fs::file_time_type::clock::now() - std::chrono::seconds(minimumAgeSeconds);
    for (; it != end; it.increment(ec)) {
        if (ec) return;
        const fs::path& entry = it->path();
#ifdef _WIN32
        const std::wstring name = entry.filename().wstring();
#else
        const std::wstring name = Utf8ToWidePath(entry.filename().string());
#endif
        if (!IsTemporaryFileName(name)) continue;
        // Separate from ec, so one entry that is locked or already gone does not end the walk.
        std::error_code entryError;
        // Only a plain file: never a folder, nor what a link points to.
        if (!fs::is_regular_file(fs::symlink_status(entry, entryError))) continue;
        const auto written = fs::last_write_time(entry, entryError);
        if (entryError || written > oldest) continue;
        fs::remove(entry, entryError);
    }
}

bool WriteFileAtomically(const std::wstring& path, const void* data, size_t size) {
    if (path.empty()) return false;
    const std::wstring temporary = TemporaryPathFor(path);
    ScopedFile file(OpenFileWide(temporary, "wb"));
    if (!file) return false;
    // With size 0 the write is skipped, so data may be null and the file ends up empty.
    bool ok = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
    ok = ok && FlushToDisk(file.get());
    // The file is closed even after a failed write, and a failed close counts as failure. This
    // must come before the move, because Windows will not rename a file this stream still holds
    // open.
    ok = std::fclose(file.release()) == 0 && ok;
    ok = ok && ReplaceFileAtomically(temporary, path);
    if (!ok) RemoveFileWide(temporary);
    return ok;
}
