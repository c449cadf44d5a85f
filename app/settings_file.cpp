#include "app/settings_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "app/profile_file.h"
#include "base/file_util.h"

namespace {

constexpr wchar_t kRecentSection[] = L"recent";
constexpr wchar_t kSettingsSection[] = L"settings";
constexpr wchar_t kLanguageKey[] = L"lang";
constexpr size_t kLanguageCodeChars = 64;
// Every other short setting is read into as many units, like the language code.
constexpr size_t kShortValueChars = kLanguageCodeChars;
// A settings file is a few kilobytes; a larger one is left as it is.
constexpr int64_t kMaxCarriedOverBytes = 1048576;
// The platform's path buffer: longer values come back cut to 259 characters.
constexpr size_t kRecentValueChars = MAX_PATH;

constexpr unsigned char kUtf16Bom[2] = {0xFF, 0xFE};

bool ReadSmallFile(const std::wstring& path, std::string& bytes) {
    ScopedFile file(OpenFileWide(path, "rb"));
    if (!file) return false;
    const int64_t size = OpenFileSize(file.get());
    if (size < 0 || size > kMaxCarriedOverBytes) return false;
    std::string content(size_t(size), '\0');
    if (!content.empty() && std::fread(content.data(), 1, content.size(), file.get()) != content.size()) return false;
    bytes = std::move(content);
    return true;
}

// UTF-16 either way round, or UTF-8 with its mark: not the ANSI case.
bool HasByteOrderMark(const std::string& bytes) {
    return bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind("\xEF\xBB\xBF", 0) == 0;
}

// A settings file without any byte order mark (written by hand, or created by
// the profile functions before a Unicode one was made) is read in the ANSI
// code page, and writes into it would turn a path outside that code page into
// question marks. Its text is carried over into UTF-16 exactly as the profile
// functions read it, so nothing read from it changes.
void CarryOverAnsiSettingsFile(const std::wstring& path) {
    std::string bytes;
    if (path.empty() || !ReadSmallFile(path, bytes)) return;
    if (HasByteOrderMark(bytes)) return;
    std::vector<wchar_t> text(bytes.size() + 1, L'\0');
    int chars = 0;
    if (!bytes.empty()) {
        chars = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(), int(text.size()));
        if (chars <= 0) return;
    }
    std::vector<unsigned char> content(kUtf16Bom, kUtf16Bom + 2);
    const auto* units = reinterpret_cast<const unsigned char*>(text.data());
    content.insert(content.end(), units, units + size_t(chars) * sizeof(wchar_t));
    WriteFileAtomically(path, content.data(), content.size());
}

}  // namespace

std::wstring RecentKeyName(size_t index) { return L"recent" + std::to_wstring(index); }

bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

void PushRecentFile(std::vector<std::wstring>& list, const std::wstring& path) {
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const std::wstring& entry) { return SamePathIgnoringCase(entry, path); });
    if (same != list.end()) list.erase(same);
    list.insert(list.begin(), path);
    if (list.size() > MaxRecentFiles) list.resize(MaxRecentFiles);
}

std::vector<std::wstring> ReadRecentList(const std::wstring& settingsPath) {
    std::vector<std::wstring> list;
    for (size_t i = 0; i < MaxRecentFiles; ++i) {
        std::wstring value = ReadSettingsValue(settingsPath, kRecentSection, RecentKeyName(i).c_str(), kRecentValueChars);
        if (!value.empty()) list.push_back(std::move(value));
    }
    return list;
}

void WriteRecentList(const std::wstring& settingsPath, const std::vector<std::wstring>& list) {
    CarryOverAnsiSettingsFile(settingsPath);
    for (size_t i = 0; i < MaxRecentFiles; ++i) {
        const wchar_t* value = i < list.size() ? list[i].c_str() : nullptr;  // null deletes the key
        WriteSettingsValue(settingsPath, kRecentSection, RecentKeyName(i).c_str(), value);
    }
}

std::wstring ReadLanguageChoice(const std::wstring& settingsPath) {
    return ReadSettingsValue(settingsPath, kSettingsSection, kLanguageKey, kLanguageCodeChars);
}

void WriteLanguageChoice(const std::wstring& settingsPath, const std::wstring& code) {
    WriteSettingsValue(settingsPath, kSettingsSection, kLanguageKey, code.c_str());
}

void LoadRecentFiles(AppState& app) { app.recentFiles = ReadRecentList(app.settingsPath); }

void AddRecentFile(AppState& app, const std::wstring& path) {
    PushRecentFile(app.recentFiles, path);
    WriteRecentFiles(app);
}

void WriteRecentFiles(const AppState& app) { WriteRecentList(app.settingsPath, app.recentFiles); }

void LoadStoredSettings(AppState& app) {
    const StoredSettings stored = ParseStoredSettings([&](const wchar_t* key) {
        return ReadSettingsValue(app.settingsPath, kSettingsSection, key, kShortValueChars);
    });
    app.backdrop = stored.backdrop;
    app.exportOptions = stored.exportOptions;
}

namespace {

void WriteValues(const std::wstring& settingsPath, const SettingsValues& values) {
    if (settingsPath.empty()) return;
    CarryOverAnsiSettingsFile(settingsPath);
    for (const auto& [key, value] : values) WriteSettingsValue(settingsPath, kSettingsSection, key, value.c_str());
}

}  // namespace

void WriteBackdropSettings(const AppState& app) { WriteValues(app.settingsPath, BackdropSettingsValues(app.backdrop)); }

void WriteExportSettings(const AppState& app) { WriteValues(app.settingsPath, ExportSettingsValues(app.exportOptions)); }
