#include "app/settings_file.h"

#include <windows.h>

#include <algorithm>

#include "i18n/profile_file.h"

namespace {

constexpr wchar_t kRecentSection[] = L"recent";
// The platform's path buffer: longer values come back cut to 259 characters.
constexpr size_t kRecentValueChars = MAX_PATH;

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
    for (size_t i = 0; i < MaxRecentFiles; ++i) {
        const wchar_t* value = i < list.size() ? list[i].c_str() : nullptr;  // null deletes the key
        WriteSettingsValue(settingsPath, kRecentSection, RecentKeyName(i).c_str(), value);
    }
}

void LoadRecentFiles(AppState& app) { app.recentFiles = ReadRecentList(app.settingsPath); }

void AddRecentFile(AppState& app, const std::wstring& path) {
    PushRecentFile(app.recentFiles, path);
    WriteRecentFiles(app);
}

void WriteRecentFiles(const AppState& app) { WriteRecentList(app.settingsPath, app.recentFiles); }
