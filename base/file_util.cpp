#include "base/file_util.h"

#include <atomic>
#include <chrono>
#include <random>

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
    // The target's name, a per-process random tag and a counter.
    uint64_t n = tag ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring suffix = L".";
    for (int i = 0; i < 12; ++i) suffix += kHex[(n >> (i * 4)) & 15];
    return target + suffix + L".tmp";
}

bool WriteFileAtomically(const std::wstring& path, const void* data, size_t size) {
    if (path.empty()) return false;
    const std::wstring temporary = TemporaryPathFor(path);
    ScopedFile file(OpenFileWide(temporary, "wb"));
    if (!file) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
    ok = ok && FlushToDisk(file.get());
    ok = std::fclose(file.release()) == 0 && ok;
    ok = ok && ReplaceFileAtomically(temporary, path);
    if (!ok) RemoveFileWide(temporary);
    return ok;
}
