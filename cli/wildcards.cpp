/*
 * Turns an argument with '*' or '?' in its last part into the sorted paths of the files it
 * matches. ExpandWildcardArgument splits off the folder, lists it, filters the names through
 * WildcardMatches and sorts them. Folded serves both matching and sorting, so one ignoreCase flag
 * governs both. The folder is used in two forms: converted to a path for listing, and as typed for
 * the prefix of each result. The returned list is never empty, because without a match it holds
 * the argument itself.
 */
#include "cli/wildcards.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// One case of a character for caseless matching: the system's upper case on
// Windows, whose file names are caseless the same way; ASCII and Latin-1
// elsewhere, where only the tests ask for it.
wchar_t Folded(wchar_t c, bool ignoreCase) {
    if (!ignoreCase) return c;
#ifdef _WIN32
    // CharUpperW converts a single character when the pointer's upper bits are zero, which the
    // widening through ULONG_PTR ensures.
    return wchar_t(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)))));
#else
    // Lower case lies 0x20 above upper case here: 0xE9 becomes 0xC9. 0xF7 is the division sign,
    // not a letter, and the capital of 0xFF lies outside Latin-1.
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return wchar_t(c - 0x20);
    return c;
#endif
}

// The length of the folder part, separator included: 0 when there is none.
size_t FolderLength(const std::wstring& argument) {
    const size_t slash = argument.find_last_of(L"/\\");
    if (slash != std::wstring::npos) return slash + 1;
    // "C:*.png" has no slash but still names a folder, "C:". The size test keeps the index in
    // range.
    return argument.size() >= 2 && argument[1] == L':' ? 2 : 0;
}

fs::path FolderPath(const std::wstring& folder) {
    // Only the listing needs "."; the results keep the empty prefix, so "*.txt" gives "notes.txt".
    if (folder.empty()) return fs::path(".");
#ifdef _WIN32
    return fs::path(folder);
#else
    return fs::path(WideToUtf8Path(folder));
#endif
}

std::wstring NameOf(const fs::directory_entry& entry) {
#ifdef _WIN32
    return entry.path().filename().wstring();
#else
    return Utf8ToWidePath(entry.path().filename().string());
#endif
}

}  // namespace

bool HasWildcard(const std::wstring& argument) { return argument.find_first_of(L"*?") != std::wstring::npos; }

bool WildcardMatches(const std::wstring& pattern, const std::wstring& name, bool ignoreCase) {
    // Greedy with one step back to the last '*': linear enough for file names.
    size_t p = 0, n = 0, starAt = std::wstring::npos, resumeAt = 0;
    while (n < name.size()) {
        // The star is tested first, or a '*' in the name itself would be matched as a literal and
        // end the run too early.
        if (p < pattern.size() && pattern[p] == L'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == L'?' || Folded(pattern[p], ignoreCase) == Folded(name[n], ignoreCase))) {
            ++p;
            ++n;
        } else if (starAt != std::wstring::npos) {
            // Lets the last star take one more character and retries from there. For "*.jpg" on
            // "a.jpg.png" the pattern is used up at index 5, so the search resumes at index 2 and
            // finally fails.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // Pattern left over means failure: "?*?" on "a" still has its second '?'.
    return p == pattern.size();
}

std::vector<std::wstring> ExpandWildcardArgument(const std::wstring& argument, bool ignoreCase) {
    const size_t folderLength = FolderLength(argument);
    const std::wstring folder = argument.substr(0, folderLength), pattern = argument.substr(folderLength);
    if (!HasWildcard(pattern) || HasWildcard(folder)) return {argument};
    std::vector<std::wstring> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and ends the loop at once; an error midway keeps the
    // names found so far.
    for (fs::directory_iterator it(FolderPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::wstring name = NameOf(*it);
        if (WildcardMatches(pattern, name, ignoreCase)) names.push_back(std::move(name));
    }
    if (names.empty()) return {argument};
    // Names equal after folding fall back to the raw comparison, so the order does not depend on
    // how the folder was listed.
    std::sort(names.begin(), names.end(), [ignoreCase](const std::wstring& a, const std::wstring& b) {
        const auto less = [ignoreCase](wchar_t x, wchar_t y) { return Folded(x, ignoreCase) < Folded(y, ignoreCase); };
        if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) return true;
        if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) return false;
        return a < b;
    });
    std::vector<std::wstring> paths;
    paths.reserve(names.size());
    for (const std::wstring& name : names) paths.push_back(folder + name);
    return paths;
}
