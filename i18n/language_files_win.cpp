/*
 * Reads language files through the Win32 API and sets up the module-wide language state at
 * start-up. InitLocalization empties that state, enters the matching files of the lang folder one
 * by one, and picks the current language last, since the choice is checked against the codes
 * loaded by then. ScopedHandle closes the file and search handles on every return path.
 */
#include "i18n/language_files.h"

#include <windows.h>

#include "i18n/language_state.h"

namespace {

// Owns a kernel handle that is INVALID_HANDLE_VALUE when absent.
template <BOOL(WINAPI* Close)(HANDLE)>
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    // The closing function is a template argument because a search handle must go to FindClose and
    // a file handle to CloseHandle.
    ~ScopedHandle() {
        if (valid()) Close(handle_);
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace

bool ReadLanguageFileBytes(const std::wstring& path, std::string& bytes) {
    ScopedHandle<CloseHandle> file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return false;
    // Checked before the allocation; the limit also makes the DWORD cast below lossless.
    if (size.QuadPart < 0 || uint64_t(size.QuadPart) > kMaxLanguageFileBytes) return false;
    std::string content(size_t(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips ReadFile and succeeds with no bytes.
    if (!content.empty() && (!ReadFile(file.get(), content.data(), DWORD(content.size()), &read, nullptr) ||
                             read != content.size())) {
        return false;
    }
    bytes = std::move(content);
    return true;
}

void InitLocalization(const std::wstring& programDirectory, const std::wstring& savedCode) {
    LanguageState& state = ModuleLanguageState();
    state.languages.clear();
    state.currentLanguage = L"en";

    const std::wstring folder = programDirectory + L"\\lang\\";
    WIN32_FIND_DATAW found{};
    ScopedHandle<FindClose> find(FindFirstFileW((folder + L"*").c_str(), &found));
    if (find.valid()) {
        do {
            const std::wstring name = found.cFileName;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsLanguageFileName(name)) continue;
            // The name has at least four characters here, so the subtraction cannot wrap: "de.txt"
            // gives "de", ".txt" an empty code. Of two files declaring the same code, the one
            // enumerated later replaces the other.
            LoadLanguageFile(folder + name, name.substr(0, name.size() - 4));
        } while (FindNextFileW(find.get(), &found));
    }

    // The system's language is asked only when nothing was saved.
    const std::wstring detected = savedCode.empty() ? DetectUiLanguage() : std::wstring();
    state.currentLanguage = ChooseStartLanguage(state.languages, savedCode, detected);
}

std::wstring DetectUiLanguage() { return LanguageCodeForUiLanguage(GetUserDefaultUILanguage()); }
